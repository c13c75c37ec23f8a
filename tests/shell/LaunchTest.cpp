/*
 * Exercises the app shell from bundle files to what a user sees. Each test writes a bundle folder
 * (global.plist, Info.plist, optionally services.plist, images and the intro movie) into a
 * temporary folder. It opens that bundle through AppLauncher against a separate data folder and
 * launches it on a headless screen driven by a manual main loop. It then checks the tab bar, the
 * defaults file, the feed archives and the recorded analytics. The ShellTest fixture holds the
 * state tests share: a reachability object, the loop built on it, the screen, both folders and the
 * current launcher, which open() replaces so that a test can relaunch to model a later run. Bundle
 * files must be written before open(), which resets global variables before creating the launcher.
 */
#include "app/GlobalVariables.h"
#include "app/HeaderBackground.h"
#include "app/NetworkCheck.h"
#include "feed/model/Feed.h"
#include "feed/store/FeedArchiver.h"
#include "feed/store/SavedStories.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/headless/HeadlessAnalytics.h"
#include "platform/headless/HeadlessMoviePlayer.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/net/HTTPAnalytics.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBar.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/drawing/ImageCanvas.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/media/MoviePlayer.h"
#include "screens/browser/WebpageViewController.h"
#include "screens/common/SnoopWindow.h"
#include "screens/entry/EntryViewController.h"
#include "screens/feed/FavoritesViewController.h"
#include "screens/feed/FeedTableViewController.h"
#include "shell/AppDelegate.h"
#include "shell/AppLauncher.h"
#include "shell/NoticeViewController.h"
#include "shell/SplashViewController.h"

#include "support/MainLoop.h"
#include "support/TempFolder.h"
#include "support/TestHTTPServer.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kw {
namespace {

Value feedModule(const std::string& name, std::optional<std::string> type = std::nullopt)
{
    Dictionary fields {{"name", name}, {"url", "http://127.0.0.1:9/" + name + ".xml"}};
    if (type)
        fields.set("type", *type);
    return Dictionary {{"fields", fields}};
}

// Makes one untyped module for each name, in the order given. That order is the configured tab
// order that the saved-order tests compare against.
Value::Array feedModules(const std::vector<std::string>& names)
{
    Value::Array modules;
    for (auto& name : names)
        modules.push_back(feedModule(name));
    return modules;
}

// Info.plist contents. The launch compares the version with version_preference to decide on the
// archive wipe, and records it. The revision comes back as revision_preference and the bundle name
// as the status bar name.
Dictionary info(const std::string& version)
{
    return Dictionary {{"CFBundleIdentifier", "org.kitewing.shell-test"}, {"CFBundleName", "Shell Test"},
                       {"CFBundleVersion", version}, {"TessalySVNRevision", "r123"}};
}

// Writes a solid-colour PNG of the given size, creating parent folders first, so that tab icons
// and header images can be put into the bundle. Because this helper returns void, ASSERT_TRUE can
// end it early when encoding fails.
void writePNG(const std::filesystem::path& path, Size size, const Colour& colour)
{
    ImageCanvas canvas(size);
    canvas.context().fillRect({0, 0, size.width, size.height}, colour);
    auto png = canvas.pngData();
    ASSERT_TRUE(png);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
}

// Collects the titles of every tab controller in its current order, including tabs moved into the
// More list. A tab without a title reads "(none)", so a failure message still shows it rather than
// dropping it.
std::vector<std::string> tabTitles(const TabBarController& tabs)
{
    std::vector<std::string> titles;
    for (auto& controller : tabs.viewControllers())
        titles.push_back(controller->tabBarItem().title().value_or("(none)"));
    return titles;
}

// Returns the module's own screen: the first controller of the tab's navigation stack. It returns
// null when the tab is not a navigation controller. front() needs the stack to hold at least one
// controller.
ViewController* moduleScreen(const std::shared_ptr<ViewController>& tab)
{
    auto* stack = tab->asNavigationController();
    return stack ? stack->viewControllers().front().get() : nullptr;
}

// One app: its bundle and data folders, launched on a headless screen on a manual clock. Offline
// unless a test says otherwise, so feed tabs show their (empty) archives without fetching.
class ShellTest : public ::testing::Test {
protected:
    ShellTest()
    {
        m_reachability->setOffline();
        // Each test is a fresh run of the app: the once-per-run connectivity message included.
        NetworkCheck::resetForTesting();
        // Every test starts at version 1.0. Tests that model an upgrade overwrite this file before
        // their next launch.
        writeInfo("1.0");
    }

    // Replaces global.plist as a whole, written as XML like a shipped bundle. A change takes
    // effect only at the next open().
    void writeGlobal(Dictionary global)
    {
        ASSERT_TRUE(PropertyList::writeFile(m_bundle / "global.plist", Value(std::move(global)), PropertyList::Format::XML));
    }
    void writeInfo(const std::string& version)
    {
        ASSERT_TRUE(PropertyList::writeFile(m_bundle / "Info.plist", Value(info(version)), PropertyList::Format::XML));
    }
    // Writes the usual global.plist: the module list plus a build pk of 77, which the launch
    // records as build_number_preference "77". An empty configuration is left out completely
    // instead of being written as an empty dictionary.
    void writeModules(Value::Array modules, Dictionary configuration = {})
    {
        Dictionary global {{"modules", std::move(modules)}, {"build", Dictionary {{"pk", 77}}}};
        if (!configuration.empty())
            global.set("configuration", std::move(configuration));
        writeGlobal(std::move(global));
    }

    // Opens the bundle without launching it. The old launcher is destroyed before global variables
    // are reset and before the new launcher is created, so two launchers never exist at once and
    // the new one reads its settings fresh. Callers rely on the bundle opening;
    // OpeningAnUnusableBundleSaysWhy calls AppLauncher::open directly instead.
    AppLauncher& open()
    {
        m_launcher.reset();
        GlobalVariables::resetForTesting();
        auto launcher = AppLauncher::open(m_bundle.path(), m_data.path());
        EXPECT_TRUE(launcher) << launcher.error();
        m_launcher = std::move(launcher).value();
        // Points the headless screen at this run's window, so that taps, settling and PNG
        // snapshots act on the new app.
        m_screen.setWindow(m_launcher->window());
        return *m_launcher;
    }
    // Opens, launches, then settles the screen so that the work launching queues has finished
    // before the caller checks anything. The intro-video test needs to see the middle of a launch,
    // so it calls open().launch() without settling.
    AppLauncher& launch()
    {
        open().launch();
        m_screen.settle();
        return *m_launcher;
    }
    AppDelegate& delegate() { return m_launcher->delegate(); }
    // Returns the launcher's tab bar controller, which exists only once the tabs are built. Tests
    // that may look before the tabs exist compare m_launcher->tabBarController() with null
    // instead.
    TabBarController& tabs()
    {
        auto* tabs = m_launcher->tabBarController();
        EXPECT_NE(tabs, nullptr);
        return *tabs;
    }
    // The installed platform's analytics is expected to be the headless recorder. A dynamic_cast
    // to a reference throws std::bad_cast if it is not.
    HeadlessAnalytics& analytics() { return dynamic_cast<HeadlessAnalytics&>(*Platform::current()->analytics()); }
    UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
    // Gives the file a feed's archive uses, named after its module, under the data folder's
    // Documents. Tests create and check these files directly.
    std::filesystem::path archive(const std::string& name) { return m_data / "Documents" / "feed_archives" / name; }

    // Shared with the main loop, so switching it online or offline from a test changes what the
    // app sees.
    std::shared_ptr<FixedReachability> m_reachability = std::make_shared<FixedReachability>();
    // Declared after m_reachability because it takes that object at construction, and members are
    // initialised in declaration order.
    test::MainLoop m_loop {m_reachability};
    HeadlessScreen m_screen;
    test::TempFolder m_bundle;
    test::TempFolder m_data;
    // Declared last, so it is destroyed first, before the screen and the folders it uses.
    std::unique_ptr<AppLauncher> m_launcher;
};

TEST_F(ShellTest, OpeningAnUnusableBundleSaysWhy)
{
    test::TempFolder empty;
    struct Case {
        std::filesystem::path bundle;
        std::string contents;
        std::string error;
    };
    // A global.plist cut off partway through the document, so it cannot be parsed.
    std::filesystem::create_directories(empty / "not-a-plist");
    std::ofstream(empty / "not-a-plist" / "global.plist") << "<plist><dict><key>modules";
    // This one parses but has no "modules" key.
    std::filesystem::create_directories(empty / "no-modules");
    ASSERT_TRUE(PropertyList::writeFile(empty / "no-modules" / "global.plist", Value(Dictionary {{"configuration", Dictionary {}}}),
                                        PropertyList::Format::XML));
    // Each expected error is compared as a prefix. The not-a-plist message ends with the parser's
    // own reason, so only its start is fixed.
    const Case cases[] = {
        {empty / "missing", "", "no bundle folder at " + (empty / "missing").string()},
        {empty.path(), "", "the bundle " + empty.path().string() + " has no global.plist"},
        {empty / "not-a-plist", "", (empty / "not-a-plist" / "global.plist").string() + " cannot be used: "},
        {empty / "no-modules", "", (empty / "no-modules" / "global.plist").string() + " has no modules"},
    };
    for (auto& c : cases) {
        // Calls AppLauncher::open directly instead of open(), because the fixture helper expects
        // success.
        auto launcher = AppLauncher::open(c.bundle, m_data.path());
        ASSERT_FALSE(launcher) << c.bundle;
        EXPECT_TRUE(launcher.error().starts_with(c.error)) << launcher.error();
    }
}

TEST_F(ShellTest, VersionRecordsAndTheArchiveWipe)
{
    struct Case {
        const char* what;
        std::optional<std::string> lastVersion;
        bool reset;
        bool wiped;
    };
    // Archives are wiped on a first start (no recorded version), on a version other than
    // Info.plist's 1.0, and when the reset switch is on. Only a matching version with reset off
    // keeps them.
    const Case cases[] = {
        {"first start", std::nullopt, false, true},
        {"same version", "1.0", false, false},
        {"new version", "0.9", false, true},
        {"same version, reset asked for", "1.0", true, true},
    };
    writeModules(feedModules({"News"}));
    for (auto& c : cases) {
        // Each case starts from an empty Documents folder and no defaults file, so records left by
        // earlier cases cannot count.
        std::filesystem::remove_all(m_data.path() / "Documents");
        std::filesystem::remove(m_data / UserDefaults::fileName);
        {
            // Models a previous run's defaults file: a separate UserDefaults on the same file,
            // synchronised, then closed at the end of the block.
            UserDefaults before(m_data / UserDefaults::fileName);
            if (c.lastVersion)
                before.setString("version_preference", *c.lastVersion);
            before.setBool("reset_preference", c.reset);
            ASSERT_TRUE(before.synchronize());
        }
        // A placeholder archive for News; only whether the file still exists is checked.
        std::filesystem::create_directories(archive("News").parent_path());
        std::ofstream(archive("News")) << "stored feed";

        launch();
        EXPECT_EQ(!std::filesystem::exists(archive("News")), c.wiped) << c.what;
        // Written at once: a fresh read of the file sees the records and the cleared switch.
        UserDefaults after(m_data / UserDefaults::fileName);
        EXPECT_EQ(after.stringForKey("version_preference"), "1.0") << c.what;
        EXPECT_EQ(after.stringForKey("build_number_preference"), "77") << c.what;
        EXPECT_EQ(after.stringForKey("revision_preference"), "r123") << c.what;
        EXPECT_FALSE(after.boolForKey("reset_preference")) << c.what;
        // A value for the key is still present, which shows that the switch was written back as
        // false instead of being removed.
        EXPECT_TRUE(after.objectForKey("reset_preference")) << c.what;
    }
}

TEST_F(ShellTest, AnalyticsSessionStartsWithTheKeyFromTheServiceSettings)
{
    // The ad settings in the configuration produce the one network analytics event checked below.
    writeModules(feedModules({"News"}), Dictionary {{"ad_type", "medialets"}, {"ad_tag", "MM-APP-7"}});
    ASSERT_TRUE(PropertyList::writeFile(m_bundle / "services.plist", Value(Dictionary {{"analytics_key", "BRANDKEY0123456789AB"}}),
                                        PropertyList::Format::XML));
    // Captures log output so that the ad network's start message can be found.
    LogCapture log;
    launch();
    // Exactly one session is opened, using the key from services.plist.
    EXPECT_EQ(analytics().sessions(), (std::vector<std::string> {"BRANDKEY0123456789AB"}));
    ASSERT_EQ(analytics().events().size(), 1u);
    EXPECT_EQ(analytics().events()[0].name, Analytics::networkAnalyticsEvent);
    EXPECT_EQ(analytics().events()[0].parameters,
              (Analytics::Parameters {{"network", "medialets"}, {"application", "MM-APP-7"}, {"version", "1.0"}}));
    EXPECT_TRUE(log.containsMessage("MM called"));
}

TEST_F(ShellTest, WithoutServiceSettingsTheBuiltInKeyIsUsedAndNoAdNetworkAnalytics)
{
    writeModules(feedModules({"News"}));
    launch();
    // Without services.plist the delegate uses its built-in key, and with no ad_type configured no
    // event is recorded.
    EXPECT_EQ(analytics().sessions(), (std::vector<std::string> {AppDelegate::defaultAnalyticsKey}));
    EXPECT_TRUE(analytics().events().empty());
}

// The intro video's ends: played through, the file missing, the player failing. Each builds the
// tabs exactly once.
TEST_F(ShellTest, IntroVideoEndsInTheTabsHoweverItEnds)
{
    enum class End { Played, Missing, Failed };
    for (End end : {End::Played, End::Missing, End::Failed}) {
        // The trace shows the case as a number: 0 for played, 1 for missing, 2 for failed.
        SCOPED_TRACE(static_cast<int>(end));
        writeGlobal(Dictionary {{"application", Dictionary {{"show_intro_video", true}}}, {"modules", feedModules({"News", "Sport"})}});
        // The movie is removed first, so that the Missing case does not see a file written by an
        // earlier iteration.
        std::filesystem::remove(m_bundle / SplashViewController::movieResource);
        if (end != End::Missing)
            std::ofstream(m_bundle / SplashViewController::movieResource) << "video";

        // Launched without settling, so that the splash is still on screen for the checks made
        // before the video ends.
        open().launch();
        auto splash = delegate().splashViewController();
        ASSERT_NE(splash, nullptr);
        EXPECT_EQ(m_launcher->window()->rootViewController(), splash);
        EXPECT_FALSE(delegate().tabsBuilt());
        if (end != End::Missing) {
            ASSERT_NE(splash->moviePlayer(), nullptr);
            // The player is given the bundle's movie file, whose name ends in splashBasic.m4v.
            EXPECT_TRUE(splash->moviePlayer()->contentURL().ends_with("/splashBasic.m4v"));
            auto& player = dynamic_cast<HeadlessMoviePlayer&>(splash->moviePlayer()->backend());
            EXPECT_TRUE(player.isLoading());
            if (end == End::Played) {
                // Becoming playable does not build the tabs; only the end of play does.
                player.becomePlayable(4);
                EXPECT_FALSE(delegate().tabsBuilt());
                player.finishPlaying();
            } else {
                // A player error ends the video the same way finishing does.
                player.fail("not a video");
            }
        }
        // Settling lets whichever ending this case took run through to the tab build.
        m_screen.settle();
        ASSERT_TRUE(delegate().tabsBuilt());
        auto* built = m_launcher->tabBarController();
        EXPECT_EQ(m_launcher->window()->rootViewController().get(), built);
        EXPECT_EQ(tabTitles(*built), (std::vector<std::string> {"News", "Sport"}));
        // The one in-app browser comes with the tabs, ready for the lists to push.
        auto browser = delegate().webpageController();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(WebpageViewController::shared(), browser);
        // Its page, and the web engine with it, waits for its first showing.
        EXPECT_FALSE(browser->isViewLoaded());
        EXPECT_EQ(browser->view()->frame(), (Rect {0, 0, 320, 480}));
        // A late second call changes nothing.
        delegate().continueLaunching();
        EXPECT_EQ(m_launcher->tabBarController(), built);
        EXPECT_EQ(delegate().webpageController(), browser);
    }
}

TEST_F(ShellTest, LoginWithoutAnAddressShowsTheMessageAndTheAppCannotBeEntered)
{
    writeGlobal(Dictionary {{"configuration", Dictionary {{"login", true}, {"login_url", ""}}}, {"modules", feedModules({"News"})}});
    LogCapture log;
    launch();
    // The message is both logged and shown on the notice screen, which becomes the window's root
    // in place of any tabs.
    EXPECT_TRUE(log.containsMessage("Login URL can not be NULL or Empty."));
    auto notice = delegate().noticeViewController();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->messageLabel()->text(), "Login URL can not be NULL or Empty.");
    EXPECT_EQ(m_launcher->window()->rootViewController(), notice);
    EXPECT_EQ(m_launcher->tabBarController(), nullptr);
    // Ending the app now keeps any saved order: there are no tabs to take it from.
    defaults().setObject("tabBarItemOrder", Dictionary {{"News", 0}});
    // Terminating the app writes the defaults; reading the file fresh below shows that the saved
    // order is unchanged.
    m_launcher->terminate();
    EXPECT_EQ(UserDefaults(m_data / UserDefaults::fileName).objectForKey("tabBarItemOrder"), Value(Dictionary {{"News", 0}}));
}

TEST_F(ShellTest, LoginComesBeforeTheIntroVideoAndIsNotAvailableYet)
{
    writeGlobal(Dictionary {{"application", Dictionary {{"show_intro_video", true}}},
                            {"configuration", Dictionary {{"login", true}, {"login_url", "http://127.0.0.1:9/login"}}},
                            {"modules", feedModules({"News"})}});
    // The movie is present, yet no splash is made: the login check comes first and stops the
    // launch at a notice.
    std::ofstream(m_bundle / SplashViewController::movieResource) << "video";
    launch();
    EXPECT_EQ(delegate().splashViewController(), nullptr);
    ASSERT_NE(delegate().noticeViewController(), nullptr);
    EXPECT_EQ(delegate().noticeViewController()->message(), NoticeViewController::loginUnavailableMessage);
    EXPECT_EQ(m_launcher->tabBarController(), nullptr);
}

TEST_F(ShellTest, EachModuleGetsItsScreenTitleIconAndTag)
{
    // Tab icons are looked up under tabbar_images by the module's "icon" file name.
    writePNG(m_bundle / "tabbar_images" / "news.png", {30, 30}, Colour::black());
    // Album, georss, html and message types, plus "Album", which differs from "album" only in
    // case.
    Value::Array modules = {
        feedModule("News"),
        feedModule("Photos", "album"),
        feedModule("Nearby", "georss"),
        feedModule("Pages", "html"),
        feedModule("Archive", "Album"), // type names are compared exactly: a feed
        Dictionary {{"fields", Dictionary {{"name", "Contact"},
                                           {"type", "message"},
                                           {"url", "editor@example.org"},
                                           {"settings", Dictionary {{"fields", Dictionary {{"method", "email"},
                                                                                           {"server", "smtp.example.org"},
                                                                                           {"port", 587},
                                                                                           {"username", "editor"},
                                                                                           {"password", "secret"}}}}}}}},
    };
    // News is replaced by an entry that names an icon. This is why tab 0 has an image and the
    // others have none.
    auto withIcon = Dictionary {{"fields", Dictionary {{"name", "News"}, {"url", "http://127.0.0.1:9/n.xml"}, {"icon", "news.png"}}}};
    modules[0] = withIcon;
    writeModules(std::move(modules));
    launch();

    auto& controllers = tabs().viewControllers();
    ASSERT_EQ(controllers.size(), 6u);
    EXPECT_EQ(tabTitles(tabs()), (std::vector<std::string> {"News", "Photos", "Nearby", "Pages", "Archive", "Contact"}));
    // Each tab's tag equals its position in the configured list.
    for (std::size_t i = 0; i < controllers.size(); ++i)
        EXPECT_EQ(controllers[i]->tabBarItem().tag(), int(i));
    EXPECT_NE(controllers[0]->tabBarItem().image(), nullptr);
    EXPECT_EQ(controllers[1]->tabBarItem().image(), nullptr);

    auto* news = dynamic_cast<FeedTableViewController*>(moduleScreen(controllers[0]));
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->rssFeedUrl(), "http://127.0.0.1:9/n.xml");
    EXPECT_EQ(news->feedKey(), "News");
    EXPECT_EQ(news->tabBarIndex(), 0);
    // The "Album" module is built as a feed screen, keeping its own tab index of 4.
    auto* archive = dynamic_cast<FeedTableViewController*>(moduleScreen(controllers[4]));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->tabBarIndex(), 4);
    // The album, georss, html and message modules each get a notice screen saying that the module
    // is unavailable.
    for (std::size_t i : {1u, 2u, 3u, 5u}) {
        auto* notice = dynamic_cast<NoticeViewController*>(moduleScreen(controllers[i]));
        ASSERT_NE(notice, nullptr) << i;
        EXPECT_NE(notice->message().find("not available in this version"), std::string::npos);
    }

    // More than five tabs: four slots and "More".
    EXPECT_TRUE(tabs().hasMoreSlot());
    // With six tabs, the bar shows five slots: the first four tabs and, in slot 4, the More
    // navigation controller.
    EXPECT_EQ(tabs().slotViewControllers().size(), 5u);
    EXPECT_EQ(tabs().slotViewControllers()[4], tabs().moreNavigationController().get());

    // The e-mail module's settings are there for its composer, written out at once.
    UserDefaults written(m_data / UserDefaults::fileName);
    EXPECT_EQ(written.stringForKey("toAddress"), "editor@example.org");
    EXPECT_EQ(written.stringForKey("servername"), "smtp.example.org");
    EXPECT_EQ(written.integerForKey("portNumber"), 587);
    EXPECT_EQ(written.stringForKey("username"), "editor");
    EXPECT_EQ(written.stringForKey("password"), "secret");
}

TEST_F(ShellTest, EncryptedMessageModuleWaitsForItsKey)
{
    Value message = Dictionary {{"fields", Dictionary {{"name", "Contact"}, {"type", "message"}, {"url", "http://127.0.0.1:9/post"}}}};
    // With encryption on, the message module is left out of the tabs until the encryption_key_set
    // flag is set.
    writeModules({feedModule("News"), message}, Dictionary {{"encryption", true}});
    launch();
    EXPECT_EQ(tabTitles(tabs()), (std::vector<std::string> {"News"}));

    // Set on the app's shared defaults and synchronised, so that the next launch finds it in the
    // file.
    defaults().setBool("encryption_key_set", true);
    ASSERT_TRUE(defaults().synchronize());
    launch();
    EXPECT_EQ(tabTitles(tabs()), (std::vector<std::string> {"News", "Contact"}));
}

TEST_F(ShellTest, SavedTabOrderIsUsedOrDiscarded)
{
    struct Case {
        const char* what;
        Value saved;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> configured {"A", "B", "C"};
    // A saved order is used only when it names exactly the configured modules and its positions
    // are 0 to n-1, each once. For example, the valid case puts B at 0, C at 1 and A at 2, giving
    // B, C, A. Any other saved order falls back to the configured order.
    const Case cases[] = {
        {"valid", Dictionary {{"A", 2}, {"B", 0}, {"C", 1}}, {"B", "C", "A"}},
        {"a module missing", Dictionary {{"A", 1}, {"B", 0}}, configured},
        {"an extra name", Dictionary {{"A", 2}, {"B", 0}, {"C", 1}, {"D", 3}}, configured},
        {"positions not fitting", Dictionary {{"A", 3}, {"B", 0}, {"C", 1}}, configured},
        {"duplicate positions", Dictionary {{"A", 1}, {"B", 0}, {"C", 1}}, configured},
    };
    writeModules(feedModules(configured));
    for (auto& c : cases) {
        {
            UserDefaults before(m_data / UserDefaults::fileName);
            before.setObject("tabBarItemOrder", c.saved);
            ASSERT_TRUE(before.synchronize());
        }
        launch();
        EXPECT_EQ(tabTitles(tabs()), c.shown) << c.what;
        // No case saves an order equal to the configured one, so a changed order means the saved
        // one was used. A discarded order is also removed from the defaults.
        bool used = c.shown != configured;
        EXPECT_EQ(static_cast<bool>(defaults().objectForKey("tabBarItemOrder")), used) << c.what;
    }
}

TEST_F(ShellTest, AddingAModuleDiscardsTheSavedOrder)
{
    writeModules(feedModules({"A", "B", "C"}));
    launch();
    // Reorders the controllers directly to C, A, B. terminate() then saves that order, which the
    // next launch restores.
    tabs().setViewControllers({tabs().viewControllers()[2], tabs().viewControllers()[0], tabs().viewControllers()[1]});
    m_launcher->terminate();
    launch();
    EXPECT_EQ(tabTitles(tabs()), (std::vector<std::string> {"C", "A", "B"}));

    // A fourth module means the three-name saved order no longer matches the modules, so it is
    // dropped and the configured order returns.
    writeModules(feedModules({"A", "B", "C", "D"}));
    launch();
    EXPECT_EQ(tabTitles(tabs()), (std::vector<std::string> {"A", "B", "C", "D"}));
}

// The user rearranges the tabs in the More list's edit mode, the app ends, and the next launch
// shows them as the user left them.
TEST_F(ShellTest, TabsRearrangedInTheMoreListStayRearrangedAfterARestart)
{
    // The header_bg colours tint the More navigation bar, as checked below.
    writeModules(feedModules({"A", "B", "C", "D", "E", "F"}), Dictionary {{"header_bg_red", 120}, {"header_bg_green", 20}, {"header_bg_blue", 40}});
    launch();
    // The first feed tab, offline, said once that there is no connection: the user closes that
    // message first.
    ASSERT_EQ(m_loop.alerts().visible().size(), 1u);
    m_loop.alerts().visible().front()->dismissWithClickedButtonIndex(0);
    m_screen.settle();
    auto& bar = *tabs().tabBar();
    // Slot 4 holds the More list, because six tabs overflow the five slots.
    m_screen.tap(bar.convertPointTo(bar.slotRect(4).center(), nullptr));
    m_screen.settle();
    auto& more = *tabs().moreNavigationController();
    EXPECT_EQ(more.navigationBar()->tintColour(), Colour::rgb255(120, 20, 40));
    // Tapping the More bar's right item puts the tab bar into customizing mode.
    auto edit = more.navigationBar()->rightItemView();
    ASSERT_NE(edit, nullptr);
    m_screen.tap(edit->convertPointTo(edit->bounds().center(), nullptr));
    ASSERT_TRUE(tabs().isCustomizing());
    // F onto the first slot.
    m_screen.tap(tabs().view()->convertPointTo(tabs().customizingItemRect(5).center(), nullptr));
    m_screen.tap(bar.convertPointTo(bar.slotRect(0).center(), nullptr));
    tabs().endCustomizing();
    EXPECT_EQ(tabTitles(tabs()), (std::vector<std::string> {"F", "B", "C", "D", "E", "A"}));

    // Terminated twice; the saved order after the second call is the same as after the first.
    m_launcher->terminate();
    m_launcher->terminate();
    // The order is saved as title to position: F at 0 through A at 5.
    EXPECT_EQ(UserDefaults(m_data / UserDefaults::fileName).objectForKey("tabBarItemOrder"),
              Value(Dictionary {{"F", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 4}, {"A", 5}}));

    launch();
    EXPECT_EQ(tabTitles(tabs()), (std::vector<std::string> {"F", "B", "C", "D", "E", "A"}));
}

TEST_F(ShellTest, HeaderImageStaysBehindTheBarContentThroughPushAndPop)
{
    // A 320 by 44 image in the bundle, in a red of 200, 30, 30.
    writePNG(m_bundle / "header_image.png", {320, 44}, Colour::rgb255(200, 30, 30));
    writeModules(feedModules({"News", "Sport"}), Dictionary {{"header_image", false}});
    launch();

    auto* stack = tabs().viewControllers()[0]->asNavigationController();
    ASSERT_NE(stack, nullptr);
    auto& bar = *stack->navigationBar();
    auto headerView = [&] { return bar.viewWithTag(headerBackgroundTag); };
    ASSERT_NE(headerView(), nullptr);
    // The header view is the bar's first subview, so it draws behind the bar's buttons, and the
    // bar's title text is left empty.
    EXPECT_EQ(bar.subviews().front().get(), headerView());
    EXPECT_EQ(bar.titleText(), "");
    auto* news = dynamic_cast<FeedTableViewController*>(stack->topViewController());
    ASSERT_NE(news, nullptr);
    ASSERT_NE(news->headerImage(), nullptr);
    EXPECT_EQ(tabs().viewControllers()[0]->tabBarItem().title(), "News");

    // The header: the image, and the black line along its bottom edge.
    auto header = AppDelegate::headerBorderImage();
    ImageCanvas canvas({320, 44});
    canvas.context().drawImage(*header, {0, 0, 320, 44});
    // 0xC81E1EFF is 200, 30, 30 with full alpha, which is the image's fill packed with red in the
    // top byte.
    EXPECT_EQ(canvas.pixelAt(160, 20), 0xC81E1EFFu);
    // The bottom row is darkened: its top byte, red, stays below 0xC8 / 2 + 2, which is 102.
    EXPECT_LT(canvas.pixelAt(160, 43) >> 24, 0xC8u / 2 + 2);

    auto pushed = std::make_shared<ViewController>();
    pushed->setTitle("Story");
    stack->pushViewController(pushed, false);
    // Advances the manual clock so that the push and the bar's update finish before the check.
    m_screen.wait(1);
    EXPECT_EQ(stack->topViewController(), pushed.get());
    EXPECT_EQ(bar.subviews().front().get(), headerView());
    // The pop is animated; once it ends, the header view must still be the first subview.
    stack->popViewControllerAnimated(true);
    m_screen.wait(1);
    EXPECT_EQ(bar.subviews().front().get(), headerView());
    // Saved to the test temp folder so that the bar can be looked at.
    ASSERT_TRUE(m_screen.writePNG(::testing::TempDir() + "shell-header.png"));
}

TEST_F(ShellTest, WithoutAHeaderImageBarsShowTheirTitles)
{
    writeModules(feedModules({"News"}));
    launch();
    auto& bar = *tabs().viewControllers()[0]->asNavigationController()->navigationBar();
    // With no header image in the bundle, the bar gets no header view and shows the module's name.
    EXPECT_EQ(bar.viewWithTag(headerBackgroundTag), nullptr);
    EXPECT_EQ(bar.titleText(), "News");
}

// The saved stories' tab comes with favorites_tab, after the modules: on the bar while it has a
// slot, in the "More" list when the bar is full; a saved order places it like the others.
TEST_F(ShellTest, FavoritesTabComesLastOrInTheMoreList)
{
    struct Case {
        const char* what;
        std::vector<std::string> modules;
        bool favorites;
        Value savedOrder;
        std::vector<std::string> shown;
        bool inMoreList;
    };
    // Favorites comes after the modules. Four modules plus Favorites fill the five slots exactly,
    // five modules push it into More, and a saved order can put it first.
    const Case cases[] = {
        {"off", {"A", "B"}, false, {}, {"A", "B"}, false},
        {"on", {"A", "B"}, true, {}, {"A", "B", "Favorites"}, false},
        {"the fifth slot", {"A", "B", "C", "D"}, true, {}, {"A", "B", "C", "D", "Favorites"}, false},
        {"bar full", {"A", "B", "C", "D", "E"}, true, {}, {"A", "B", "C", "D", "E", "Favorites"}, true},
        {"saved order", {"A", "B"}, true, Dictionary {{"Favorites", 0}, {"A", 1}, {"B", 2}}, {"Favorites", "A", "B"}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            UserDefaults before(m_data / UserDefaults::fileName);
            // Cases without an order store an empty value here, and their expected titles show
            // that it is not used as an order.
            before.setObject("tabBarItemOrder", c.savedOrder);
            ASSERT_TRUE(before.synchronize());
        }
        writeModules(feedModules(c.modules), Dictionary {{"favorites_tab", c.favorites}});
        launch();
        EXPECT_EQ(tabTitles(tabs()), c.shown);
        if (!c.favorites)
            continue;
        // Finds the Favorites tab by the type of its screen, since its position depends on the
        // case.
        auto found = std::find_if(tabs().viewControllers().begin(), tabs().viewControllers().end(),
                                  [](auto& tab) { return dynamic_cast<FavoritesViewController*>(moduleScreen(tab)); });
        ASSERT_NE(found, tabs().viewControllers().end());
        EXPECT_NE((*found)->tabBarItem().image(), nullptr);
        auto slots = tabs().slotViewControllers();
        bool inSlot = std::find(slots.begin(), slots.end(), found->get()) != slots.end();
        EXPECT_EQ(inSlot, !c.inMoreList);
        // Reached from the "More" list as any tab beyond the bar.
        tabs().setSelectedViewController(**found);
        m_screen.settle();
        EXPECT_TRUE(moduleScreen(*found)->isViewLoaded());
    }
}

// A user saves a story in each of two feed tabs, finds both in Favorites, opens one and removes it
// there: the list, the feed tab's own feed and the stored archive all follow, and the saved story
// outlives an upgrade.
TEST_F(ShellTest, StoriesSavedInTwoFeedsShowInFavoritesAndOpen)
{
    // Sport carries a css_snippet, which the entry page opened from Favorites is checked to
    // include.
    Value sportModule = Dictionary {{"fields", Dictionary {{"name", "Sport"}, {"url", "http://127.0.0.1:9/Sport.xml"},
                                                           {"css_snippet", "<style>body { color: #123456; }</style>"}}}};
    writeModules({feedModule("News"), sportModule}, Dictionary {{"favorites_tab", true}});
    // The first launch is followed by archive writes and a second launch, so the tabs load these
    // as stored feeds.
    launch();
    // Stored feeds, as earlier runs left them.
    auto feedOf = [](const std::string& title, const std::vector<std::string>& guids) {
        auto feed = Feed::create();
        for (auto& guid : guids) {
            auto entry = Entry::create();
            entry->setGuid(guid);
            entry->setTitle(title + " story " + guid);
            entry->setFormattedDescription("What happened, in a line.");
            entry->setLinks(LinkList {Link::create("http://127.0.0.1:9/" + guid, "alternate", "text/html")});
            feed->addEntry(entry);
        }
        return feed;
    };
    FeedArchiver::archiveWithFeed(feedOf("News", {"n1", "n2", "n3"}), "News");
    FeedArchiver::archiveWithFeed(feedOf("Sport", {"s1", "s2"}), "Sport");
    // Waits for the archive writes to finish before the relaunch reads them.
    FeedArchiver::waitForPendingWrites();
    launch();
    // Offline: the first feed tab said so once.
    for (auto alert : std::vector(m_loop.alerts().visible()))
        alert->dismissWithClickedButtonIndex(0);
    m_screen.settle();

    auto stack = [&](std::size_t tab) { return tabs().viewControllers()[tab]->asNavigationController(); };
    // Favorites is tab 2, after the two modules, because favorites_tab adds it last.
    auto* favorites = dynamic_cast<FavoritesViewController*>(moduleScreen(tabs().viewControllers()[2]));
    ASSERT_NE(favorites, nullptr);
    // Taps the middle of the row's x range at row * rowHeight + 40. Row 1 in News is entry n2, as
    // the saved titles below confirm.
    auto tapRow = [&](TableView& table, int row) {
        m_screen.tap(table.convertPointTo({160, row * FeedTableViewController::rowHeight + 40}, nullptr));
        m_screen.settle();
    };
    // On the entry screen at the top of the tab's stack, opens the action sheet, finds the button
    // with the given title and dismisses the sheet with it, as a tap would.
    auto choose = [&](std::size_t tab, const std::string& title) {
        auto* entryScreen = dynamic_cast<EntryViewController*>(stack(tab)->topViewController());
        ASSERT_NE(entryScreen, nullptr);
        entryScreen->actionButtonTapped();
        auto sheet = entryScreen->actionSheet();
        ASSERT_TRUE(sheet);
        // Stays -1 when no button has the title, which the ASSERT below reports.
        int chosen = -1;
        for (int i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title)
                chosen = i;
        }
        ASSERT_GE(chosen, 0) << title;
        sheet->dismissWithClickedButtonIndex(chosen, false);
        m_screen.settle();
    };
    // Each saved story is a feed plus an index into its entries; this reads the title at that
    // index.
    auto savedTitles = [&] {
        std::vector<std::string> titles;
        for (auto& story : favorites->stories())
            titles.push_back(story.feed->entries()[size_t(story.index)]->title().value_or(""));
        return titles;
    };

    tabs().setSelectedIndex(2);
    m_screen.settle();
    EXPECT_TRUE(favorites->stories().empty());
    EXPECT_FALSE(favorites->emptyLabel()->isHidden()) << "nothing saved yet says how to save";

    tabs().setSelectedIndex(0);
    m_screen.settle();
    auto* news = dynamic_cast<FeedTableViewController*>(moduleScreen(tabs().viewControllers()[0]));
    // Row 1 in News opens n2; the Sport tap below opens s1.
    tapRow(*news->tableView(), 1);
    choose(0, "Add to Favorites");
    tabs().setSelectedIndex(1);
    m_screen.settle();
    auto* sport = dynamic_cast<FeedTableViewController*>(moduleScreen(tabs().viewControllers()[1]));
    tapRow(*sport->tableView(), 0);
    choose(1, "Add to Favorites");
    // Back to the list, which reads its feed again: that feed is the one its next fetch merges into.
    stack(1)->popViewControllerAnimated(false);
    m_screen.settle();
    ASSERT_TRUE(sport->feed()->entries()[0]->isSaved());

    // The list is read as it comes on screen.
    tabs().setSelectedIndex(2);
    m_screen.settle();
    // Stories are listed in tab order, News before Sport.
    EXPECT_EQ(savedTitles(), (std::vector<std::string> {"News story n2", "Sport story s1"}));
    EXPECT_TRUE(favorites->emptyLabel()->isHidden());
    ASSERT_EQ(favorites->tableView()->numberOfRowsInSection(0), 2);
    m_screen.writePNG(::testing::TempDir() + "shell-favorites.png");

    tapRow(*favorites->tableView(), 1);
    auto* opened = dynamic_cast<EntryViewController*>(stack(2)->topViewController());
    ASSERT_NE(opened, nullptr);
    // Row 1 opens s1, and the entry screen knows it came from the Sport feed.
    EXPECT_EQ(opened->entry()->guid(), "s1");
    EXPECT_EQ(opened->feedKey(), "Sport");
    // The web view backend records each load; the last page's HTML should contain the snippet's
    // colour.
    auto& loads = static_cast<HeadlessWebView&>(opened->webView()->backend()).loads();
    ASSERT_FALSE(loads.empty());
    EXPECT_NE(loads.back().html.value_or("").find("#123456"), std::string::npos) << "the page wears its feed's module snippets";
    // Meanwhile the Sport tab's fetch ends: a new story on top, merged and stored.
    sport->feedParserDoneCallback(feedOf("Sport", {"s0", "s1", "s2"}));
    choose(2, "Remove from Favorites");
    // The Sport tab's feed, which its next merge and archive start from, lost the mark too, and
    // the removal made on the list's older copy did not store that copy over the merge.
    EXPECT_FALSE(sport->feed()->entries()[1]->isSaved());
    stack(2)->popViewControllerAnimated(false);
    m_screen.settle();
    EXPECT_EQ(savedTitles(), (std::vector<std::string> {"News story n2"}));

    FeedArchiver::waitForPendingWrites();
    auto storedSport = FeedArchiver::unarchiveWithTitle("Sport");
    ASSERT_TRUE(storedSport);
    // The stored Sport feed is the merged one: three entries with s0 first, and s1 no longer
    // saved.
    ASSERT_EQ(storedSport->entryCount(), 3u);
    EXPECT_EQ(storedSport->entries()[0]->guid(), "s0");
    EXPECT_FALSE(storedSport->entries()[1]->isSaved());
    auto storedNews = FeedArchiver::unarchiveWithTitle("News");
    ASSERT_TRUE(storedNews);
    // The News archive still marks n2, at index 1, as saved.
    EXPECT_TRUE(storedNews->entries()[1]->isSaved());

    // The next run, of a new version that drops the stored feeds, finds the saved story where it
    // was left, and only that.
    writeInfo("2.0");
    launch();
    for (auto alert : std::vector(m_loop.alerts().visible()))
        alert->dismissWithClickedButtonIndex(0);
    tabs().setSelectedIndex(2);
    m_screen.settle();
    favorites = dynamic_cast<FavoritesViewController*>(moduleScreen(tabs().viewControllers()[2]));
    ASSERT_NE(favorites, nullptr);
    EXPECT_EQ(savedTitles(), (std::vector<std::string> {"News story n2"}));
    // Destroys the launcher, then waits for queued archive writes before reading the News archive
    // back.
    m_launcher.reset();
    FeedArchiver::waitForPendingWrites();
    storedNews = FeedArchiver::unarchiveWithTitle("News");
    ASSERT_TRUE(storedNews);
    // After the wipe, News keeps only its saved story, and Sport, which has nothing saved, has no
    // archive.
    ASSERT_EQ(storedNews->entryCount(), 1u);
    EXPECT_TRUE(storedNews->entries()[0]->isSaved());
    EXPECT_FALSE(std::filesystem::exists(archive("Sport")));
}

// The app as a user first sees it, with a feed served locally, drawn to a PNG to look at.
TEST_F(ShellTest, LaunchedAppRendersItsFirstTab)
{
    // A local server that answers every request with the same two-item RSS document.
    test::TestHTTPServer server([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(200, R"(<?xml version="1.0"?><rss version="2.0"><channel><title>News</title>
<item><title>Harbour bridge opens to walkers</title><description>The new bridge opened on Saturday morning.</description><pubDate>Sat, 06 Jan 2024 09:00:00 GMT</pubDate><link>http://example.org/1</link></item>
<item><title>Library extends its hours</title><description>Evenings until nine from next week.</description><pubDate>Fri, 05 Jan 2024 12:00:00 GMT</pubDate><link>http://example.org/2</link></item>
</channel></rss>)");
    });
    // Online over WiFi, so the first feed tab fetches from the server instead of showing its
    // archive.
    m_reachability->setWiFi();
    writePNG(m_bundle / "header_image.png", {320, 44}, Colour::rgb255(40, 70, 120));
    Value::Array modules;
    // Six modules, so the bar has a More slot. Photos, typed album, gets the unavailable notice.
    for (auto name : {"News", "Sport", "Photos", "Events", "Weather", "Contact"}) {
        Dictionary fields {{"name", name}, {"url", server.url(std::string("/") + name)}};
        if (std::string(name) == "Photos")
            fields.set("type", "album");
        modules.push_back(Dictionary {{"fields", fields}});
    }
    writeModules(std::move(modules), Dictionary {{"header_image", true}, {"header_bg_red", 40}, {"header_bg_green", 70}, {"header_bg_blue", 120}});
    launch();
    // The status bar names the app, not the toolkit.
    EXPECT_EQ(Application::shared().statusBarName(), "Shell Test");
    auto* news = dynamic_cast<FeedTableViewController*>(moduleScreen(tabs().viewControllers()[0]));
    ASSERT_NE(news, nullptr);
    // Runs the loop until the News tab reports its on-load refresh, meaning the fetch has been
    // handled.
    ASSERT_TRUE(m_loop.runUntil([&] { return news->didOnloadRefresh(); }));
    m_screen.wait(2);
    ASSERT_TRUE(m_screen.writePNG(::testing::TempDir() + "shell-launched.png"));

    // Slot 2 is Photos, the album module, which shows its notice.
    m_screen.tap(tabs().tabBar()->convertPointTo(tabs().tabBar()->slotRect(2).center(), nullptr));
    m_screen.wait(1);
    ASSERT_TRUE(m_screen.writePNG(::testing::TempDir() + "shell-unavailable.png"));
    // The launcher is destroyed and archive writes drained before the test's server goes out of
    // scope.
    m_launcher.reset();
    FeedArchiver::waitForPendingWrites();
}

// With the desktop's reporter, the session goes to the endpoint the bundle's services settings name.
TEST(ShellAnalytics, SessionIsPostedToTheConfiguredEndpoint)
{
    test::TestHTTPServer server([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(204, "");
    });
    // The HTTP reporter sends analytics over the network, in place of the headless recorder the
    // fixture uses.
    auto reporter = std::make_shared<HTTPAnalytics>();
    // A headless platform with a manual clock and this reporter. Platform::install returns the
    // previous platform, which is restored at the end.
    auto platform = std::make_shared<HeadlessPlatform>(HeadlessRunLoop::ClockMode::Manual, nullptr, reporter);
    auto previous = Platform::install(platform);
    {
        HeadlessScreen screen;
        test::TempFolder bundle;
        test::TempFolder data;
        // An empty module list is enough to open; the end of the test checks what it produces.
        ASSERT_TRUE(PropertyList::writeFile(bundle / "global.plist", Value(Dictionary {{"modules", Value::Array {}}}), PropertyList::Format::XML));
        ASSERT_TRUE(PropertyList::writeFile(bundle / "services.plist",
                                            Value(Dictionary {{"analytics_url", server.url("/events")}, {"analytics_key", "POSTEDKEY"}}),
                                            PropertyList::Format::XML));
        // Resets global variables as the fixture's open() does, since this test does not use the
        // fixture.
        GlobalVariables::resetForTesting();
        auto launcher = AppLauncher::open(bundle.path(), data.path());
        ASSERT_TRUE(launcher) << launcher.error();
        launcher.value()->launch();
        // Waits for the reporter to finish sending before the server's request list is read.
        reporter->waitUntilIdle();
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/events");
        // The body is form-encoded: kind, key, then a session value.
        EXPECT_NE(requests[0].body.find("kind=session&key=POSTEDKEY&session="), std::string::npos);
        // An app without modules is an empty tab bar, not an error.
        ASSERT_NE(launcher.value()->tabBarController(), nullptr);
        EXPECT_TRUE(launcher.value()->tabBarController()->viewControllers().empty());
    }
    Platform::install(previous);
}

} // namespace
} // namespace kw
