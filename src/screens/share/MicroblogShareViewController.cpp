/*
 * Builds the microblog share screen on top of ShareViewController. setUpService sets up the shared
 * toolbar and message view, then either asks the link shortener for a short address or goes
 * straight to finishSetup, which writes "title: address" into the message view. A shortening is
 * tracked by m_shortening and m_shorteningTimer together: whichever comes first of the answer, the
 * error or the timeout clears both, and a failure closes the screen. Posting goes through
 * postTweet, which presents MicroblogSignInViewController until the client is authorised. Sign-in
 * state lives in m_isLoggedInToTwitter and the app-wide authDataKey default, and logoutOfTwitter
 * clears both.
 */
#include "screens/share/MicroblogShareViewController.h"

#include "feed/parse/XMLDocument.h"
#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/web/WebView.h"
#include "screens/share/ShareTexts.h"

#include <chrono>
#include <tuple>

namespace kw {

namespace {

constexpr const char* loginTitle = "Login to Twitter";
constexpr const char* logoutTitle = "Logout of Twitter";
// Only the first value found at this path is used as the short address; an answer without it
// leaves the long address in place.
constexpr const char* bitlyXPath = "/bitly/results/nodeKeyVal/shortUrl";
// The shortener answers with a few hundred bytes of XML naming the short address; anything much
// larger is not that answer, and the screen would only log it and look for the address in it.
constexpr size_t maximumShortenerAnswerBytes = 16 * 1024;

// Settings of services.plist, with the generic app's values should a bundle's file lack them.
std::string setting(const char* key, const char* fallback)
{
    // value_or replaces only a missing value, so a key that is present but set to an empty string
    // stays empty.
    return ServiceSettings::value(key).value_or(fallback);
}

std::string storedAuthData()
{
    // A missing key reads as empty, which the constructor's sign-in test counts as signed out.
    return UserDefaults::standardUserDefaults().stringForKey(MicroblogShareViewController::authDataKey).value_or("");
}

// The shortener's address for a long one: each value encoded as a query value, so an address
// holding "&", "=" or "#" arrives whole.
std::string shortenRequestURL(const std::string& longURL)
{
    std::string base = stringByAddingPercentEscapes(setting("bitly_url", "https://api.bit.ly"));
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/shorten?"
        + formEncoded({ { "version", "2.0.1" },
                        { "longUrl", longURL },
                        { "login", setting("bitly_login", "") },
                        { "apiKey", setting("bitly_api_key", "") },
                        { "format", "xml" } });
}

} // namespace

std::shared_ptr<MicroblogShareViewController> MicroblogShareViewController::create(std::optional<std::string> title, std::optional<std::string> url)
{
    // The screen is built with new because the constructor is private; it must be owned by a
    // shared_ptr because self() relies on shared_from_this.
    return std::shared_ptr<MicroblogShareViewController>(new MicroblogShareViewController(std::move(title), std::move(url)));
}

MicroblogShareViewController::MicroblogShareViewController(std::optional<std::string> title, std::optional<std::string> url)
    : ShareViewController(std::move(title), std::move(url))
{
    Rect message = m_messageView->frame();
    // The counter sits at x 280, 40 wide, over the bottom 20 points of the message view: for a
    // message frame ending at y 200 it covers y 180 to 200. m_messageView must already exist from
    // the base constructor.
    m_characterCountLabel = std::make_shared<Label>(Rect {280, message.maxY() - 20, 40, 20});
    m_characterCountLabel->setTextAlignment(TextAlignment::Center);
    m_characterCountLabel->setBackgroundColour(Colour::white(0.8));
    m_characterCountLabel->setAlpha(0.8);

    // The screen starts signed in only when the stored authorisation data is longer than two
    // characters.
    m_isLoggedInToTwitter = storedAuthData().size() > 2;
}

MicroblogShareViewController::~MicroblogShareViewController()
{
    if (m_shortening) {
        // The operation of a shortening still under way may already be gone, so it is checked
        // before being cancelled.
        if (auto operation = m_shortening->operation())
            operation->cancel();
    }
}

std::shared_ptr<MicroblogShareViewController> MicroblogShareViewController::self()
{
    // This is valid only once a shared_ptr owns the screen, which create() ensures; it cannot be
    // used from the constructor.
    return std::static_pointer_cast<MicroblogShareViewController>(shared_from_this());
}

void MicroblogShareViewController::setUpService()
{
    view()->addSubview(m_characterCountLabel);
    m_loginButton->setTitle(std::string(m_isLoggedInToTwitter ? logoutTitle : loginTitle));
    m_loginButton->setStyle(BarButtonItemStyle::Bordered);
    m_loginButton->setAction([this](BarButtonItem&) { twitterLoginTapped(); });
    m_sendButton->setTitle(std::string("Post Tweet"));
    m_messageTitleLabel->setText("  Edit your Twitter message (140 character limit):");

    std::string address = m_linkUrl.value_or("");
    std::string title = m_linkTitle.value_or("");
    // These thresholds decide whether to shorten first. A 25-character address or a 100-character
    // title goes to the shortener; a 20-character address with a 95-character title goes straight
    // to finishSetup.
    if (ShareTexts::characterCount(address) > 20 || ShareTexts::characterCount(title) > 95)
        shortenURL();
    else
        finishSetup(address);
}

void MicroblogShareViewController::viewDidAppear(bool animated)
{
    ShareViewController::viewDidAppear(animated);
    m_messageView->becomeFirstResponder();
}

void MicroblogShareViewController::shortenURL()
{
    // The long address is kept so that any answer that cannot be read still leaves something to
    // post.
    m_defaultURL = m_linkUrl.value_or("");
    std::string request = shortenRequestURL(m_defaultURL);
    KW_LOG(" URL to send bitly [%@]", redactingCredentials(request));
    // The receiver is held weakly, and the answer is capped at maximumShortenerAnswerBytes.
    m_shortening = URLDownload::createWithEscapedURL(request, std::weak_ptr<URLDownloadReceiver>(self()), URLDownloadSelector::receivedData, 0,
                                                     maximumShortenerAnswerBytes);
    // The download gives up on a silent server by itself, but it may wait its turn behind other
    // downloads first: the screen keeps a limit of its own.
    std::weak_ptr<MicroblogShareViewController> weak = self();
    // shorteningTimeout is in seconds and is converted to the run loop's duration. The lambda
    // holds the screen weakly, so the timer never keeps it alive and does nothing once it is gone.
    m_shorteningTimer.start(std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(shorteningTimeout)), [weak] {
        if (auto screen = weak.lock())
            screen->shorteningFailed();
    });
}

void MicroblogShareViewController::receivedData(const std::vector<std::uint8_t>& data, URLDownload& download, const std::any&)
{
    // Only the download now under way counts; an answer arriving after the timeout has already
    // given up is dropped.
    if (!m_shortening || m_shortening.get() != &download)
        return;
    // Both are cleared before anything else, so a timer that fires later finds nothing under way
    // and shorteningFailed returns.
    m_shortening = nullptr;
    m_shorteningTimer.cancel();

    std::string text(data.begin(), data.end());
    KW_LOG("Data is %@", text);
    auto document = XMLDocument::parse(data);
    KW_LOG(" SHAREVIEWCONTROLLER - XML Doc returned is %@", document ? document->description() : std::string("(null)"));
    // The address starts as the long one; only a non-empty first shortUrl value replaces it.
    std::string address = m_defaultURL;
    if (document) {
        auto values = document->stringValuesForXPath(bitlyXPath);
        if (!values.empty() && values.front() && !values.front()->empty())
            address = std::string(trimASCIIWhitespace(*values.front()));
    }
    // A value made only of blanks trims to empty, and the long address is used then.
    if (address.empty())
        address = m_defaultURL;
    KW_LOG("  SHAREVIEWCONROLLER - Bitly response is [%@]", address);
    finishSetup(address);
}

void MicroblogShareViewController::receivedDataError(URLDownload& download, const std::any&)
{
    if (!m_shortening || m_shortening.get() != &download)
        return;
    // The same identity check as receivedData applies, then the shared failure path.
    shorteningFailed();
}

void MicroblogShareViewController::shorteningFailed()
{
    // With nothing under way the answer has already come, so a late timeout does nothing.
    if (!m_shortening)
        return;
    if (auto operation = m_shortening->operation())
        operation->cancel();
    m_shortening = nullptr;
    m_shorteningTimer.cancel();
    KW_LOG(" receivedDataError in ShareViewController.");
    // A failed shortening closes the whole share screen; the long address is not posted instead.
    close();
}

void MicroblogShareViewController::finishSetup(const std::string& address)
{
    KW_LOG("FINISHING SETUP");
    auto tweet = ShareTexts::tweet(m_linkTitle.value_or(""), address);
    // The title is replaced by the possibly cut one only when there was a title, so an absent
    // title stays absent.
    if (m_linkTitle)
        m_linkTitle = tweet.title;
    m_messageView->setText(tweet.text);
    updateCharacterCount();
    m_messageView->becomeFirstResponder();
    // The toolbar's first argument follows the sign-in state, as read at construction or changed
    // since.
    if (m_isLoggedInToTwitter) {
        KW_LOG("SHOWING SEND BUTTON");
        setToolbarItems(true, false);
    } else {
        KW_LOG("HIDING SEND BUTTON");
        setToolbarItems(false, false);
    }
}

void MicroblogShareViewController::textViewDidChange(TextView& textView)
{
    if (&textView != m_messageView.get())
        return;
    // Typing or pasting past the limit cuts the text back to its first tweetLimit characters,
    // counted as UTF-8 characters rather than bytes.
    if (ShareTexts::characterCount(textView.text()) > ShareTexts::tweetLimit)
        textView.setText(ShareTexts::limitedTweetText(textView.text()));
    updateCharacterCount();
}

void MicroblogShareViewController::updateCharacterCount()
{
    m_characterCountLabel->setText(std::to_string(ShareTexts::characterCount(m_messageView->text())));
}

void MicroblogShareViewController::send()
{
    KW_LOG("posting tweet in [send method]");
    postTweet(m_messageView->text());
}

void MicroblogShareViewController::postTweet(const std::string& text)
{
    // The client is made once per screen, with the consumer key and secret from the service
    // settings. logoutOfTwitter drops it, so the next post makes a new one.
    if (!m_microblogClient) {
        KW_LOG("engine doesnt exist, -- continuing");
        KW_LOG("entered show loging");
        m_microblogClient = MicroblogClient::create(std::weak_ptr<MicroblogClientDelegate>(self()));
        m_microblogClient->setConsumerKey(setting("twitter_consumer_key", ""));
        m_microblogClient->setConsumerSecret(setting("twitter_consumer_secret", ""));
    } else {
        KW_LOG("engine exists -- returning");
    }
    m_microblogClient->requestRequestToken();
    // forClient returns nothing for an authorised client. Otherwise the sign-in screen is shown
    // and nothing is sent on this path, since authenticatedWithUsername only updates the button
    // and toolbar.
    if (auto signIn = MicroblogSignInViewController::forClient(m_microblogClient, std::weak_ptr<MicroblogSignInDelegate>(self()))) {
        presentModalViewController(std::move(signIn), true);
        return;
    }
    // Authorised: the screen goes at once; the status bar comes back when the update succeeds.
    if (auto* presenting = presentingViewController())
        presenting->dismissModalViewControllerAnimated(true);
    KW_LOG("dismissing modal view contorller");
    // requestSucceeded closes the screen afterwards only when m_isLoggedInToTwitter is set.
    m_microblogClient->sendUpdate(text);
}

void MicroblogShareViewController::twitterLoginTapped()
{
    // When signed out, the button goes through postTweet with the current text. That shows the
    // sign-in screen, or posts at once if the client is already authorised.
    if (!m_isLoggedInToTwitter) {
        postTweet(m_messageView->text());
        return;
    }
    logoutOfTwitter();
}

void MicroblogShareViewController::logoutOfTwitter()
{
    std::string base = ServiceSettings::baseURL(MicroblogClient::baseURLSetting).value_or("https://api.twitter.com");
    // Cookies under the service's /oauth address are deleted so the next sign-in page starts
    // without them. When the platform has no web views this step is skipped.
    if (auto& webViews = Platform::current()->webViews())
        webViews->deleteCookiesForURL(base + "/oauth");
    m_isLoggedInToTwitter = false;
    // The client is shut down and dropped, so a later post builds a fresh, unauthorised one.
    if (m_microblogClient) {
        m_microblogClient->endUserSession();
        m_microblogClient->closeAllConnections();
        m_microblogClient->clearAccessToken();
        m_microblogClient = nullptr;
    }
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(authDataKey);
    std::ignore = defaults.synchronize();
    m_loginButton->setTitle(std::string(loginTitle));
    setToolbarItems(false, false);
}

std::string MicroblogShareViewController::cachedTwitterOAuthDataForUsername(const std::string&)
{
    // When signed out the client gets nothing even if data is still stored. The username is
    // ignored because one key serves the whole app.
    if (!m_isLoggedInToTwitter)
        return std::string();
    return storedAuthData();
}

void MicroblogShareViewController::storeCachedTwitterOAuthData(const std::string& data, const std::string&)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    // Storing the data does not mark the screen signed in; authenticatedWithUsername does that.
    defaults.setString(authDataKey, data);
    std::ignore = defaults.synchronize();
}

void MicroblogShareViewController::authenticatedWithUsername(const std::string& username)
{
    KW_LOG("Authenicated for %@", username);
    m_isLoggedInToTwitter = true;
    m_loginButton->setTitle(std::string(logoutTitle));
    setToolbarItems(true, true);
}

void MicroblogShareViewController::authenticationFailed()
{
    KW_LOG("Authentication Failed!");
}

void MicroblogShareViewController::authenticationCanceled()
{
    KW_LOG("Authentication Canceled.");
}

void MicroblogShareViewController::requestSucceeded(const std::string& requestIdentifier)
{
    // A successful update closes the screen only when the screen is signed in.
    if (m_isLoggedInToTwitter)
        close();
    KW_LOG("Request %@ succeeded", requestIdentifier);
}

void MicroblogShareViewController::requestFailed(const std::string& requestIdentifier, const std::string& error)
{
    KW_LOG("Request %@ failed with error: %@", requestIdentifier, error);
}

} // namespace kw
