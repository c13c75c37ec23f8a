/*
 * Tests mail composing at each level: plainTextOfHTMLMailBody, which turns an HTML body into what
 * a plain-text reader should see; HeadlessMailComposer, which records messages and reports on the
 * main loop; MailComposeViewController, which hands its message to the platform's composer once
 * when shown and tells its delegate the result; and SystemMailComposer, which runs xdg-email found
 * on PATH or opens a mailto: address when there is none. Tests that change PATH or MAILER put back
 * the value they found, and the screen tests switch holding off and clear the root window when
 * done.
 */
#include "platform/device/MailComposer.h"

#include "platform/Platform.h"
#include "platform/device/SystemMailComposer.h"
#include "platform/foundation/Log.h"
#include "platform/headless/HeadlessMailComposer.h"
#include "platform/headless/HeadlessURLOpener.h"
#include "platform/ui/alerts/MailComposeViewController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Window.h"
#include "support/MainLoop.h"
#include "support/Screen.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace kw;

namespace {

// The ampersands are escaped both in the link text and in its href, so the plain-text form must
// unescape both; the same text is the body the headless composer must receive unchanged.
const std::string shareBody = "I thought you would find this interesting:<br /><br />Rain &amp; more rain - <a href=\"http://example.com/a?b=1&amp;c=2\">"
                              "http://example.com/a?b=1&amp;c=2</a><br /><br />Shared from Demo News, a desktop app made with "
                              "<a href=\"http://maker.example.com\">maker.example.com</a>";

TEST(PlainTextOfHTMLMailBody, GivesWhatAPlainTextReaderShouldSee)
{
    struct Case {
        const char* what;
        std::string html;
        std::string text;
    };
    // 20,000 copies of "<div><b>" make 40,000 unclosed nested elements around "lost"; the empty
    // expected text shows content nested that deep is dropped.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<div><b>";
    deep += "lost";
    // The cases show a link as its text followed by the href in angle brackets, or its text alone
    // when it equals the href; javascript: links keep only their text, blanks fold, block ends and
    // <br> start lines, and runs of <br> leave at most one empty line.
    const Case cases[] = {
        { "the share mail", shareBody,
          "I thought you would find this interesting:\n\nRain & more rain - http://example.com/a?b=1&c=2\n\nShared from Demo News, a "
          "desktop app made with maker.example.com <http://maker.example.com>" },
        { "a link whose text differs", "See <a href=\"http://x.example/1\">the story</a>.", "See the story <http://x.example/1>." },
        { "a link without text", "<a href=\"http://x.example/\"></a>", "<http://x.example/>" },
        { "entities", "&lt;b&gt; &quot;q&quot; &#233;&eacute; &#x263A; &amp;amp;", "<b> \"q\" éé ☺ &amp;" },
        { "blanks fold", "  one \n\t two   <br>  three  ", "one two\nthree" },
        { "blocks", "<p>first</p><p>second</p><ul><li>a</li><li>b</li></ul><h1>head</h1>tail", "first\nsecond\na\nb\nhead\ntail" },
        { "at most one empty line", "a<br><br><br><br>b", "a\n\nb" },
        { "scripts, styles and comments", "<script>alert('x')</script><style>p{}</style>kept<!-- hidden -->", "kept" },
        { "script links", "<a href=\"javascript:steal()\">click</a>", "click" },
        { "broken markup", "<p>open <b>bold <i>both</p> after <a href=\"http://a.example\">link", "open bold both\nafter link <http://a.example>" },
        { "plain text", "no markup at all", "no markup at all" },
        { "empty", "", "" },
        { "nested past reason", deep, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plainTextOfHTMLMailBody(c.html), c.text);
    }
}

TEST(HeadlessMailComposer, RecordsAndReportsOnALaterTurn)
{
    // The composer reports through the main loop, so results only arrive once runUntilIdle runs
    // the posted work.
    test::MainLoop main;
    HeadlessMailComposer composer;
    std::vector<MailComposeResult> results;
    // The braced message is subject, body, whether the body is HTML, and a fourth member left
    // empty.
    composer.compose({ "Subject", "<b>body</b>", true, {} }, [&](MailComposeResult result) { results.push_back(result); });
    EXPECT_TRUE(results.empty()) << "not before the message is taken";
    main.loop().runUntilIdle();
    EXPECT_EQ(results, std::vector<MailComposeResult> { MailComposeResult::Sent });

    // While holding, the composer records the message but reports nothing until finishLast; the
    // second finishLast finds nothing waiting and adds no result.
    composer.setHoldsMessages(true);
    composer.compose({ "Second", "text", false, {} }, [&](MailComposeResult result) { results.push_back(result); });
    main.loop().runUntilIdle();
    EXPECT_TRUE(composer.isWaiting());
    EXPECT_EQ(results.size(), 1u);
    composer.finishLast(MailComposeResult::Cancelled);
    composer.finishLast(MailComposeResult::Sent); // nothing waits any more
    EXPECT_EQ(results, (std::vector<MailComposeResult> { MailComposeResult::Sent, MailComposeResult::Cancelled }));
    ASSERT_EQ(composer.messages().size(), 2u);
    EXPECT_EQ(composer.messages()[0].subject, "Subject");
    EXPECT_TRUE(composer.messages()[0].bodyIsHTML);
    EXPECT_EQ(composer.messages()[1].body, "text");
}

// Delegate that records every result and, while dismiss is set, dismisses the controller it was
// told about.
class Finished final : public MailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result) override
    {
        results.push_back(result);
        // As a screen does: it takes the mail screen away when it is done.
        if (dismiss)
            controller.dismissModalViewControllerAnimated(true);
    }
    std::vector<MailComposeResult> results;
    bool dismiss = true;
};

TEST(MailComposeViewController, HandsTheMessageOverOnceAndReports)
{
    test::Screen screen;
    // The cast relies on the current platform being a HeadlessPlatform; holding makes the mail
    // screen stay waiting so the status label can be checked.
    auto& composer = static_cast<HeadlessPlatform&>(*Platform::current()).headlessMailComposer();
    composer.setHoldsMessages(true);
    auto root = std::make_shared<ViewController>();
    screen->window()->setRootViewController(root);
    screen->settle();

    auto mail = std::make_shared<MailComposeViewController>();
    auto delegate = std::make_shared<Finished>();
    mail->setMailComposeDelegate(delegate);
    mail->setSubject("Rain & more rain");
    mail->setMessageBody(shareBody, true);
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    root->presentModalViewController(mail, true);
    // The half second lets the presentation finish; by then the message must have reached the
    // composer exactly once.
    screen->wait(0.5);
    ASSERT_EQ(composer.messages().size(), 1u);
    EXPECT_EQ(composer.messages()[0].subject, "Rain & more rain");
    EXPECT_EQ(composer.messages()[0].body, shareBody);
    EXPECT_TRUE(composer.messages()[0].bodyIsHTML);
    EXPECT_EQ(mail->subjectLabel()->text(), "Rain & more rain");
    // The composer gets the HTML unchanged, while the screen's body label shows the plain-text
    // form.
    EXPECT_EQ(mail->bodyLabel()->text(), plainTextOfHTMLMailBody(shareBody));
    EXPECT_EQ(mail->statusLabel()->text(), "Handing the message to your mail program...");
    EXPECT_FALSE(mail->statusLabel()->isHidden());
    EXPECT_TRUE(screen->writePNG(std::filesystem::temp_directory_path() / "kitewing-mail-screen.png"));

    // Appearing again (something it presented went away) hands nothing over a second time.
    auto over = std::make_shared<ViewController>();
    // Presenting another controller over the mail screen and dismissing it makes the mail screen
    // appear again; the count staying at one shows the hand-over happens once per controller.
    mail->presentModalViewController(over, false);
    screen->wait(0.1);
    mail->dismissModalViewControllerAnimated(false);
    screen->wait(0.5);
    EXPECT_EQ(composer.messages().size(), 1u);
    EXPECT_TRUE(delegate->results.empty());

    composer.finishLast(MailComposeResult::Failed);
    // The delegate hears the result within finishLast itself, before any waiting; the wait that
    // follows lets its dismissal finish.
    EXPECT_EQ(delegate->results, std::vector<MailComposeResult> { MailComposeResult::Failed });
    screen->wait(0.5);
    EXPECT_FALSE(root->modalViewController());

    // A mail screen closed before the mail program is done has nobody left to tell.
    std::weak_ptr<MailComposeViewController> gone;
    {
        // Inside this block the only strong owner is the local pointer plus the presentation; once
        // dismissed, the controller must be destroyed even though its message is still waiting,
        // and finishing it afterwards must add no result.
        auto second = std::make_shared<MailComposeViewController>();
        second->setMailComposeDelegate(delegate);
        gone = second;
        root->presentModalViewController(second, false);
        screen->wait(0.1);
        root->dismissModalViewControllerAnimated(false);
        screen->wait(0.1);
    }
    EXPECT_TRUE(gone.expired());
    composer.finishLast(MailComposeResult::Sent);
    EXPECT_EQ(delegate->results.size(), 1u);
    // Holding and the root window belong to the current platform and screen, so they are reset
    // before the test ends.
    composer.setHoldsMessages(false);
    screen->window()->setRootViewController(nullptr);
}

// The user waits for the mail program after choosing to send a mail: when it could not take the
// message, an alert says so; any other ending shows none.
TEST(MailComposeViewController, AFailedHandOverIsToldInAnAlert)
{
    test::Screen screen;
    auto& composer = static_cast<HeadlessPlatform&>(*Platform::current()).headlessMailComposer();
    composer.setHoldsMessages(true);
    auto root = std::make_shared<ViewController>();
    screen->window()->setRootViewController(root);
    screen->settle();
    auto delegate = std::make_shared<Finished>();
    // One delegate serves all four results; alerts are cleared each round so only this round's
    // count.
    for (auto result : { MailComposeResult::Sent, MailComposeResult::Cancelled, MailComposeResult::Saved, MailComposeResult::Failed }) {
        SCOPED_TRACE(static_cast<int>(result));
        screen.alerts().clear();
        auto mail = std::make_shared<MailComposeViewController>();
        mail->setMailComposeDelegate(delegate);
        mail->setMessageBody("text", false);
        root->presentModalViewController(mail, false);
        screen->wait(0.2);
        composer.finishLast(result);
        screen->wait(0.5);
        EXPECT_FALSE(root->modalViewController());
        // For every result but Failed, shown() must stay empty, meaning no alert appeared at all,
        // not merely none left visible.
        if (result != MailComposeResult::Failed) {
            EXPECT_TRUE(screen.alerts().shown().empty());
            continue;
        }
        ASSERT_EQ(screen.alerts().visible().size(), 1u);
        auto& alert = screen.alerts().visible().front();
        EXPECT_EQ(alert->title(), std::optional<std::string>("Mail Not Sent"));
        EXPECT_EQ(alert->message(), std::optional<std::string>("Your mail program could not take the message."));
        EXPECT_EQ(alert->buttonTitles(), std::vector<std::string> { "OK" });
        // Clicking the only button closes the alert before the next round presents a new mail
        // screen.
        alert->dismissWithClickedButtonIndex(0);
    }
    composer.setHoldsMessages(false);
    screen->window()->setRootViewController(nullptr);
}

// Refuses every address, as a desktop without a mail handler does.
class RefusingOpener final : public URLOpener {
public:
    // Refusing every address leaves a composer using this opener no way to send.
    bool canOpenURL(const std::string&) const override { return false; }
    bool openURL(const std::string&, std::function<void()>) override { return false; }
};

// Runs the desktop composer against a stand-in xdg-email put first on PATH: a real program run
// that writes its arguments, one a line block, to a file and ends with the given status.
class SystemMailComposerTest : public ::testing::Test {
protected:
    // PATH is saved here so the destructor can restore it, or unset it when there was none.
    SystemMailComposerTest()
    {
        if (const char* path = std::getenv("PATH"))
            m_savedPath = path;
    }
    ~SystemMailComposerTest() override
    {
        if (m_savedPath)
            setenv("PATH", m_savedPath->c_str(), 1);
        else
            unsetenv("PATH");
    }

    // Writes an executable script named xdg-email into m_bin that prints each argument followed by
    // a line "<end>" into the file "arguments" and exits with status, then puts m_bin first on
    // PATH, falling back to "/usr/bin:/bin" when no PATH was saved.
    void installStandIn(int status)
    {
        std::filesystem::create_directories(m_bin.path());
        auto script = m_bin / "xdg-email";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n<end>\\n' \"$a\"; done > '" << (m_bin / "arguments").string()
                              << "'\nexit " << status << "\n";
        ::chmod(script.c_str(), 0755);
        setenv("PATH", (m_bin.path().string() + ":" + m_savedPath.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    // PATH names only an empty folder, so no xdg-email is found.
    void withoutStandIn() { setenv("PATH", m_empty.path().c_str(), 1); }

    // Splits the file on the seven-character "\n<end>\n" separator, so an argument holding
    // newlines stays whole; "a\n<end>\nb\n<end>\n" gives "a" and "b".
    std::vector<std::string> arguments()
    {
        std::ifstream in(m_bin / "arguments");
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> result;
        std::string text = all.str();
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\n<end>\n", start)) != std::string::npos; start = end + 7)
            result.push_back(text.substr(start, end - start));
        return result;
    }

    // Fails when the callback runs inside compose itself, then runs the loop up to 20 seconds for
    // the result; nullopt means none came.
    std::optional<MailComposeResult> compose(SystemMailComposer& composer, MailMessage message)
    {
        std::optional<MailComposeResult> result;
        composer.compose(std::move(message), [&](MailComposeResult r) { result = r; });
        EXPECT_FALSE(result) << "reported on a later turn";
        EXPECT_TRUE(m_main.runUntil([&] { return result.has_value(); }, std::chrono::seconds(20)));
        return result;
    }

    test::MainLoop m_main;
    test::TempFolder m_bin;
    test::TempFolder m_empty;
    std::optional<std::string> m_savedPath;
};

TEST_F(SystemMailComposerTest, HandsSubjectAndTextToXdgEmail)
{
    auto opener = std::make_shared<HeadlessURLOpener>();
    SystemMailComposer composer(opener);
    installStandIn(0);
    EXPECT_TRUE(composer.canSendMail());
    // Values a shell would take apart, and a subject that looks like an option.
    EXPECT_EQ(compose(composer, { "--help; $(rm -rf x) `y` 'q'", shareBody, true, {} }), MailComposeResult::Sent);
    EXPECT_EQ(arguments(), (std::vector<std::string> { "--utf8", "--subject", "--help; $(rm -rf x) `y` 'q'", "--body",
                                                      plainTextOfHTMLMailBody(shareBody) }));
    EXPECT_TRUE(opener->opened().empty());

    LogCapture log;
    // Exit status 3 must give Failed and a log line; the last argument shows the script still ran
    // with the body.
    installStandIn(3);
    EXPECT_EQ(compose(composer, { "S", "plain", false, {} }), MailComposeResult::Failed);
    EXPECT_EQ(arguments().back(), "plain");
    bool logged = false;
    for (const auto& message : log.messages())
        logged = logged || message.find("did not take the message") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The real xdg-email, with the mail program it hands its mailto: address to replaced by a stand-in
// through MAILER, xdg-email's own setting for that. A story without a title made an empty subject,
// and xdg-email refuses an empty option value before any mail program sees the message.
TEST_F(SystemMailComposerTest, XdgEmailTakesAMessageWithoutSubjectOrText)
{
    const std::filesystem::path xdgEmail = "/usr/bin/xdg-email";
    if (!std::filesystem::exists(xdgEmail))
        GTEST_SKIP() << "xdg-email is not installed";
    std::filesystem::create_directories(m_bin.path());
    auto mailer = m_bin / "mailer";
    auto received = m_bin / "mailto";
    // This script writes its first argument, the mailto: address, to a file without a trailing
    // newline, so the file can be compared whole.
    std::ofstream(mailer) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << received.string() << "'\n";
    ::chmod(mailer.c_str(), 0755);
    // With only system folders on PATH, the real xdg-email is the one found.
    setenv("PATH", "/usr/bin:/bin", 1);
    std::optional<std::string> savedMailer;
    if (const char* value = std::getenv("MAILER"))
        savedMailer = value;
    setenv("MAILER", mailer.c_str(), 1);

    struct Case {
        const char* what;
        MailMessage message;
        std::string mailto;
    };
    // Empty subjects and bodies are left out of the expected addresses rather than given as empty
    // values, and an HTML body arrives as plain text.
    const Case cases[] = {
        { "a story without a title", { "", "Shared from <a href=\"http://a.example/\">Demo</a>", true, {} },
          "mailto:?body=Shared%20from%20Demo%20%3Chttp%3A//a.example/%3E" },
        { "no subject and no text", { "", "", false, {} }, "mailto:" },
        { "a subject and no text", { "Rain", "", true, {} }, "mailto:?subject=Rain" },
        { "both", { "Rain", "more rain", false, {} }, "mailto:?subject=Rain&body=more%20rain" },
    };
    auto opener = std::make_shared<HeadlessURLOpener>();
    SystemMailComposer composer(opener);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file first keeps a previous case's address from passing this one.
        std::filesystem::remove(received);
        EXPECT_EQ(compose(composer, c.message), MailComposeResult::Sent);
        std::ifstream in(received);
        std::stringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(), c.mailto);
    }
    if (savedMailer)
        setenv("MAILER", savedMailer->c_str(), 1);
    else
        unsetenv("MAILER");
}

TEST_F(SystemMailComposerTest, WithoutXdgEmailOpensAMailtoAddress)
{
    // With no xdg-email found, the composer must open exactly one mailto: address through the
    // opener.
    withoutStandIn();
    auto opener = std::make_shared<HeadlessURLOpener>();
    SystemMailComposer composer(opener);
    EXPECT_TRUE(composer.canSendMail());
    EXPECT_EQ(compose(composer, { "Rain & more?", "<p>one</p><p>two &amp; three</p>", true, {} }), MailComposeResult::Sent);
    ASSERT_EQ(opener->opened().size(), 1u);
    // "Rain & more?" becomes Rain%20%26%20more%3F, and the two paragraphs "one" and "two & three"
    // are joined by a CRLF, %0D%0A.
    EXPECT_EQ(opener->opened().front(), "mailto:?subject=Rain%20%26%20more%3F&body=one%0D%0Atwo%20%26%20three");

    LogCapture log;
    // With an opener that refuses everything, canSendMail is false, and composing still reports
    // Failed on a later turn and writes a log message.
    SystemMailComposer nowhere(std::make_shared<RefusingOpener>());
    EXPECT_FALSE(nowhere.canSendMail());
    EXPECT_EQ(compose(nowhere, { "S", "b", false, {} }), MailComposeResult::Failed);
    EXPECT_FALSE(log.messages().empty());
}

} // namespace
