#include "screens/share/ShareViewController.h"

#include "app/BundleInfo.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "feed/model/Entry.h"
#include "feed/parse/XMLDocument.h"
#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/alerts/MailComposeViewController.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/Toolbar.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/web/WebView.h"
#include "screens/share/MicroblogSignInViewController.h"
#include "screens/share/ShareTexts.h"

#include <chrono>
#include <tuple>

namespace kw {

namespace {

constexpr const char* loginTitle = "Login to Twitter";
constexpr const char* logoutTitle = "Logout of Twitter";
constexpr const char* userQueryName = "user_query";
constexpr const char* bitlyXPath = "/bitly/results/nodeKeyVal/shortUrl";
// The shortener answers with a few hundred bytes of XML naming the short address; anything much
// larger is not that answer, and the screen would only log it and look for the address in it.
constexpr size_t maximumShortenerAnswerBytes = 16 * 1024;

// Settings of services.plist, with the generic app's values should a bundle's file lack them.
std::string setting(const char* key, const char* fallback)
{
    return ServiceSettings::value(key).value_or(fallback);
}

std::string storedAuthData()
{
    return UserDefaults::standardUserDefaults().stringForKey(ShareViewController::authDataKey).value_or("");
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

std::shared_ptr<Label> makeLabel(const Rect& frame)
{
    return std::make_shared<Label>(frame);
}

} // namespace

std::shared_ptr<ShareViewController> ShareViewController::create(int serviceType, std::optional<std::string> title, std::optional<std::string> url)
{
    return create(serviceType, std::move(title), std::move(url), std::string(), std::string(), std::nullopt);
}

std::shared_ptr<ShareViewController> ShareViewController::create(int serviceType, std::optional<std::string> title, std::optional<std::string> url,
                                                                 std::string apiKey, std::string apiSecret, std::optional<std::int64_t> templateId)
{
    return std::shared_ptr<ShareViewController>(
        new ShareViewController(serviceType, std::move(title), std::move(url), std::move(apiKey), std::move(apiSecret), templateId.value_or(0)));
}

std::shared_ptr<ShareViewController> ShareViewController::twitterScreen(const Entry& entry, const std::string& address)
{
    return create(twitterService, entry.title(), address);
}

std::shared_ptr<ShareViewController> ShareViewController::facebookScreen(const Entry& entry, const std::string& address)
{
    auto screen = create(facebookService, entry.title(), address, setting("facebook_api_key", ""), setting("facebook_api_secret", ""), std::nullopt);
    screen->setThumbnailURL(entry.thumbnail().value_or(""));
    screen->setDescription(ShareTexts::shortenedDescription(entry.formattedDescription().value_or("")));
    screen->messageView()->setText(std::string());
    return screen;
}

std::shared_ptr<MailComposeViewController> ShareViewController::shareMail(const Entry& entry, const std::string& address,
                                                                          std::weak_ptr<MailComposeViewControllerDelegate> delegate)
{
    // The app's name as the bundle gives it; "(null)" without one, as the other texts naming it.
    auto info = BundleInfo::read(Paths::bundleFolder());
    std::string applicationName = info && info->name ? *info->name : std::string("(null)");
    bool credited = readBoolean(GlobalVariables::getPlist()["is_tessaly_publish"]);
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(std::move(delegate));
    composer->setSubject(entry.title().value_or(""));
    composer->setMessageBody(ShareTexts::mailBody(entry.title().value_or(""), address, address, applicationName, credited), true);
    return composer;
}

ShareViewController::ShareViewController(int serviceType, std::optional<std::string> title, std::optional<std::string> url, std::string apiKey,
                                         std::string apiSecret, std::int64_t templateId)
    : m_shareServiceType(serviceType)
    , m_linkTitle(std::move(title))
    , m_linkUrl(std::move(url))
    , m_apiKey(std::move(apiKey))
    , m_apiSecret(std::move(apiSecret))
    , m_facebookTemplateId(templateId)
{
    m_hiddenStatusBar = Application::shared().isStatusBarHidden();

    m_titleBar = std::make_shared<NavigationBar>(Rect {0, 0, 320, NavigationBar::height});
    m_titleBar->setBarStyle(BarStyle::Black);
    m_toolBar = std::make_shared<Toolbar>(Rect {0, m_hiddenStatusBar ? 20.0 : 0.0, 320, Toolbar::height});
    m_toolBar->setBarStyle(BarStyle::Black);

    m_messageTitleLabel = makeLabel({0, 44, 320, 30});
    m_messageTitleLabel->setBackgroundColour(Colour::gray());
    m_messageTitleLabel->setTextColour(Colour::white());
    m_messageTitleLabel->setFont(Font::systemFont(13));

    m_messageView = std::make_shared<TextView>(Rect {0, 74, 320, m_hiddenStatusBar ? 190.0 : 170.0});
    m_messageView->setBackgroundColour(Colour::white());
    m_messageView->setFont(Font::systemFont(16));

    Rect message = m_messageView->frame();
    m_characterCountLabel = makeLabel({280, message.maxY() - 20, 40, 20});
    m_characterCountLabel->setTextAlignment(TextAlignment::Center);
    m_characterCountLabel->setBackgroundColour(Colour::white(0.8));
    m_characterCountLabel->setAlpha(0.8);

    m_staticUpdateLabel = makeLabel({0, 0, 0, 0});
    m_staticUpdateLabel->setBackgroundColour(Colour::black());
    m_staticUpdateLabel->setTextColour(Colour::white());
    m_staticUpdateLabel->setFont(Font::systemFont(13));
    m_staticUpdateLabel->setNumberOfLines(2);

    // The buttons belong to the screen and never outlive it.
    auto act = [this](void (ShareViewController::*action)()) {
        return [this, action](BarButtonItem&) { (this->*action)(); };
    };
    m_sendButton = BarButtonItem::withTitle("Send", BarButtonItemStyle::Bordered, act(&ShareViewController::send));
    m_cancelButton = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, act(&ShareViewController::cancel));
    m_spaceButton = BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace);
    m_loginButton = BarButtonItem::withTitle("", BarButtonItemStyle::Plain);

    m_isLoggedInToTwitter = storedAuthData().size() > 2;
}

ShareViewController::~ShareViewController()
{
    if (m_shortening) {
        if (auto operation = m_shortening->operation())
            operation->cancel();
    }
    m_messageView->setDelegate({});
    // The title bar shows this screen's navigation item, which goes before the view holding it.
    m_titleBar->setItems(nullptr, nullptr);
    // The buttons' actions call this screen; a button still on the window after the screen is
    // gone (its bar in a closing animation) must do nothing when tapped.
    for (auto* button : {&m_sendButton, &m_cancelButton, &m_loginButton}) {
        if (*button)
            (*button)->setAction({});
    }
}

template<typename Interface>
std::weak_ptr<Interface> ShareViewController::weakAs()
{
    return std::static_pointer_cast<Interface>(std::static_pointer_cast<ShareViewController>(shared_from_this()));
}

void ShareViewController::loadView()
{
    auto root = std::make_shared<View>(Rect {0, 0, 320, 480});
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->setBackgroundColour(Colour::black());
    setView(std::move(root));
}

void ShareViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setTitle(std::string("Share..."));
    m_titleBar->setItems(&navigationItem(), nullptr);
    m_messageView->setDelegate(weakAs<TextViewDelegate>());
    auto& root = *view();
    root.addSubview(m_titleBar);
    root.addSubview(m_toolBar);
    root.addSubview(m_messageView);
    root.addSubview(m_staticUpdateLabel);
    root.addSubview(m_messageTitleLabel);

    if (m_shareServiceType == twitterService)
        setupTwitter();
    else if (m_shareServiceType == facebookService)
        setupFacebook();

    // Nothing to share: say so, then go.
    if ((m_linkUrl && m_linkUrl->empty()) || (m_linkTitle && m_linkTitle->empty()))
        showAlert("Invalid Data", "An error occured, either the article title or article URL is null.");
}

void ShareViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (m_shareServiceType == facebookService) {
        if (m_session && m_session->isConnected()) {
            m_messageView->becomeFirstResponder();
            setToolbarItems(true, false);
        } else {
            if (m_facebookLoginButton)
                m_facebookLoginButton->sendActionsForControlEvents(ControlEventTouchUpInside);
            setToolbarItems(false, false);
        }
    } else {
        m_messageView->becomeFirstResponder();
    }
}

void ShareViewController::setupTwitter()
{
    view()->addSubview(m_characterCountLabel);
    m_loginButton->setTitle(std::string(m_isLoggedInToTwitter ? logoutTitle : loginTitle));
    m_loginButton->setStyle(BarButtonItemStyle::Bordered);
    m_loginButton->setAction([this](BarButtonItem&) { twitterLoginTapped(); });
    m_sendButton->setTitle(std::string("Post Tweet"));
    m_messageTitleLabel->setText("  Edit your Twitter message (140 character limit):");

    std::string address = m_linkUrl.value_or("");
    std::string title = m_linkTitle.value_or("");
    if (ShareTexts::characterCount(address) > 20 || ShareTexts::characterCount(title) > 95)
        shortenURL();
    else
        finishSetup(address);
}

void ShareViewController::shortenURL()
{
    m_defaultURL = m_linkUrl.value_or("");
    std::string request = shortenRequestURL(m_defaultURL);
    KW_LOG(" URL to send bitly [%@]", redactingCredentials(request));
    m_shortening = URLDownload::createWithEscapedURL(request, weakAs<URLDownloadReceiver>(), URLDownloadSelector::receivedData, 0,
                                                     maximumShortenerAnswerBytes);
    // The download gives up on a silent server by itself, but it may wait its turn behind other
    // downloads first: the screen keeps a limit of its own.
    std::weak_ptr<ShareViewController> weak = std::static_pointer_cast<ShareViewController>(shared_from_this());
    m_shorteningTimer.start(std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(shorteningTimeout)), [weak] {
        if (auto screen = weak.lock())
            screen->shorteningFailed();
    });
}

void ShareViewController::receivedData(const std::vector<std::uint8_t>& data, URLDownload& download, const std::any&)
{
    if (!m_shortening || m_shortening.get() != &download)
        return;
    m_shortening = nullptr;
    m_shorteningTimer.cancel();

    std::string text(data.begin(), data.end());
    KW_LOG("Data is %@", text);
    auto document = XMLDocument::parse(data);
    KW_LOG(" SHAREVIEWCONTROLLER - XML Doc returned is %@", document ? document->description() : std::string("(null)"));
    std::string address = m_defaultURL;
    if (document) {
        auto values = document->stringValuesForXPath(bitlyXPath);
        if (!values.empty() && values.front() && !values.front()->empty())
            address = std::string(trimASCIIWhitespace(*values.front()));
    }
    if (address.empty())
        address = m_defaultURL;
    KW_LOG("  SHAREVIEWCONROLLER - Bitly response is [%@]", address);
    finishSetup(address);
}

void ShareViewController::receivedDataError(URLDownload& download, const std::any&)
{
    if (!m_shortening || m_shortening.get() != &download)
        return;
    shorteningFailed();
}

void ShareViewController::shorteningFailed()
{
    if (!m_shortening)
        return;
    if (auto operation = m_shortening->operation())
        operation->cancel();
    m_shortening = nullptr;
    m_shorteningTimer.cancel();
    KW_LOG(" receivedDataError in ShareViewController.");
    close();
}

void ShareViewController::finishSetup(const std::string& address)
{
    KW_LOG("FINISHING SETUP");
    auto tweet = ShareTexts::tweet(m_linkTitle.value_or(""), address);
    if (m_linkTitle)
        m_linkTitle = tweet.title;
    m_messageView->setText(tweet.text);
    updateCharacterCount();
    m_messageView->becomeFirstResponder();
    if (m_isLoggedInToTwitter) {
        KW_LOG("SHOWING SEND BUTTON");
        setToolbarItems(true, false);
    } else {
        KW_LOG("HIDING SEND BUTTON");
        setToolbarItems(false, false);
    }
}

void ShareViewController::textViewDidChange(TextView& textView)
{
    if (m_shareServiceType != twitterService || &textView != m_messageView.get())
        return;
    if (ShareTexts::characterCount(textView.text()) > ShareTexts::tweetLimit)
        textView.setText(ShareTexts::limitedTweetText(textView.text()));
    updateCharacterCount();
}

void ShareViewController::updateCharacterCount()
{
    m_characterCountLabel->setText(std::to_string(ShareTexts::characterCount(m_messageView->text())));
}

void ShareViewController::setToolbarItems(bool showSendButton, bool animated)
{
    m_sendButtonShown = showSendButton;
    std::vector<std::shared_ptr<BarButtonItem>> items {m_loginButton, m_spaceButton};
    if (showSendButton)
        items.push_back(m_sendButton);
    items.push_back(m_cancelButton);
    m_toolBar->setItems(std::move(items), animated);
}

void ShareViewController::send()
{
    if (m_shareServiceType == twitterService) {
        KW_LOG("posting tweet in [send method]");
        postTweet(m_messageView->text());
    } else {
        postFeed();
    }
}

void ShareViewController::cancel()
{
    close();
}

void ShareViewController::postTweet(const std::string& text)
{
    if (!m_microblogClient) {
        KW_LOG("engine doesnt exist, -- continuing");
        KW_LOG("entered show loging");
        m_microblogClient = MicroblogClient::create(weakAs<MicroblogClientDelegate>());
        m_microblogClient->setConsumerKey(setting("twitter_consumer_key", ""));
        m_microblogClient->setConsumerSecret(setting("twitter_consumer_secret", ""));
    } else {
        KW_LOG("engine exists -- returning");
    }
    m_microblogClient->requestRequestToken();
    if (auto signIn = MicroblogSignInViewController::forClient(m_microblogClient, weakAs<MicroblogSignInDelegate>())) {
        presentModalViewController(std::move(signIn), true);
        return;
    }
    // Authorised: the screen goes at once; the status bar comes back when the update succeeds.
    if (auto* presenting = presentingViewController())
        presenting->dismissModalViewControllerAnimated(true);
    KW_LOG("dismissing modal view contorller");
    m_microblogClient->sendUpdate(text);
}

void ShareViewController::twitterLoginTapped()
{
    if (!m_isLoggedInToTwitter) {
        postTweet(m_messageView->text());
        return;
    }
    logoutOfTwitter();
}

void ShareViewController::logoutOfTwitter()
{
    std::string base = ServiceSettings::baseURL(MicroblogClient::baseURLSetting).value_or("https://api.twitter.com");
    if (auto& webViews = Platform::current()->webViews())
        webViews->deleteCookiesForURL(base + "/oauth");
    m_isLoggedInToTwitter = false;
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

std::string ShareViewController::cachedTwitterOAuthDataForUsername(const std::string&)
{
    if (!m_isLoggedInToTwitter)
        return std::string();
    return storedAuthData();
}

void ShareViewController::storeCachedTwitterOAuthData(const std::string& data, const std::string&)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setString(authDataKey, data);
    std::ignore = defaults.synchronize();
}

void ShareViewController::authenticatedWithUsername(const std::string& username)
{
    KW_LOG("Authenicated for %@", username);
    m_isLoggedInToTwitter = true;
    m_loginButton->setTitle(std::string(logoutTitle));
    setToolbarItems(true, true);
}

void ShareViewController::authenticationFailed()
{
    KW_LOG("Authentication Failed!");
}

void ShareViewController::authenticationCanceled()
{
    KW_LOG("Authentication Canceled.");
}

void ShareViewController::requestSucceeded(const std::string& requestIdentifier)
{
    if (m_isLoggedInToTwitter)
        close();
    KW_LOG("Request %@ succeeded", requestIdentifier);
}

void ShareViewController::requestFailed(const std::string& requestIdentifier, const std::string& error)
{
    KW_LOG("Request %@ failed with error: %@", requestIdentifier, error);
}

void ShareViewController::setupFacebook()
{
    m_session = SocialNetworkSession::sessionForApplication(m_apiKey, m_apiSecret, weakAs<SocialNetworkSessionDelegate>());
    m_facebookLoginButton = std::make_shared<SocialNetworkLoginButton>(m_session);
    m_loginButton = BarButtonItem::withCustomView(m_facebookLoginButton);
    m_messageTitleLabel->setText("  Enter additional Facebook comments...");
    m_messageView->setText(std::string());
    setToolbarItems(false, false);
    m_session->resume();
}

void ShareViewController::sessionDidLogin(SocialNetworkSession& session)
{
    m_session = session.shared_from_this();
    if (m_facebookLoginButton)
        m_facebookLoginButton->updateTitle();
    m_messageView->becomeFirstResponder();
    setToolbarItems(true, true);
    auto request = SocialNetworkRequest::requestWithDelegate(m_session, weakAs<SocialNetworkRequestDelegate>());
    request->call("facebook.fql.query", {{"query", "SELECT first_name FROM user WHERE uid = " + std::to_string(m_session->uid())}, {"name", userQueryName}});
    m_sendButton->setTitle(std::string("Post to Facebook"));
}

void ShareViewController::sessionDidLogout(SocialNetworkSession& session)
{
    if (m_facebookLoginButton)
        m_facebookLoginButton->updateTitle();
    setToolbarItems(false, true);
    m_session = session.shared_from_this();
}

void ShareViewController::requestDidLoad(SocialNetworkRequest& request, const nlohmann::json& result)
{
    auto name = request.params().find("name");
    if (name == request.params().end() || name->second != userQueryName)
        return;
    if (!result.is_array() || result.empty() || !result.front().is_object())
        return;
    auto firstName = result.front().find("first_name");
    if (firstName == result.front().end() || !firstName->is_string())
        return;
    showPreview(firstName->get<std::string>());
}

void ShareViewController::showPreview(const std::string& firstName)
{
    // Inside an animation a frame reads where it is now, not where it is going: work the new
    // frames out first.
    Rect preview {0, Toolbar::height, view()->bounds().width(), 50};
    Rect label = m_messageTitleLabel->frame();
    label = {label.x(), preview.maxY(), label.width(), label.height()};
    Rect message = m_messageView->frame();
    message = {message.x(), label.maxY(), message.width(), message.height() - preview.height()};
    m_staticUpdateLabel->setText("  Message Preview:\n  \"" + firstName + " shared this link: " + m_linkTitle.value_or("") + "\"");
    Animation::animate({"showFacebookPreview", 0.25}, [&] {
        m_staticUpdateLabel->setFrame(preview);
        m_messageTitleLabel->setFrame(label);
        m_messageView->setFrame(message);
    });
}

void ShareViewController::postFeed()
{
    if (m_messageView->isFirstResponder())
        m_messageView->resignFirstResponder();
    bool credited = readBoolean(GlobalVariables::getPlist()["is_tessaly_publish"]);
    std::string attachment = ShareTexts::facebookAttachment(m_linkTitle.value_or(""), m_linkUrl.value_or(""), m_description, m_thumbnailURL, credited);
    m_streamDialog = SocialNetworkStreamDialog::create(m_session, weakAs<SocialNetworkDialogDelegate>());
    m_streamDialog->setAttachment(std::move(attachment));
    m_streamDialog->setMessage(m_messageView->text());
    m_streamDialog->show();
}

void ShareViewController::dialogDidSucceed(SocialNetworkDialog&)
{
    close();
}

void ShareViewController::dialogDidCancel(SocialNetworkDialog&)
{
    m_messageView->becomeFirstResponder();
    showAlert("Post to Facebook Failed", "An error occured when posting this story to Facebook. Please try again later.");
}

void ShareViewController::showAlert(std::string title, std::string message)
{
    m_alert = AlertView::create(std::move(title), std::move(message), weakAs<AlertViewDelegate>(), std::string("Ok"));
    m_alert->show();
}

void ShareViewController::didDismissWithButtonIndex(AlertView& alertView, int)
{
    if (m_alert.get() == &alertView)
        m_alert = nullptr;
    close();
}

void ShareViewController::close()
{
    Application::shared().setStatusBarHidden(m_hiddenStatusBar, false);
    auto* presenting = presentingViewController();
    if (presenting && presenting->modalViewController().get() == this)
        presenting->dismissModalViewControllerAnimated(true);
}

} // namespace kw
