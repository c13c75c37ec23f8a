/*
 * Runs the microblog OAuth sign-in as a modal screen. viewDidLoad asks the client for a request
 * token, requestTokenArrived loads the authorisation page, and shouldStartLoadWithRequest catches
 * the callback address, whose token and verifier callbackReached trades for an access token. Every
 * ending goes through finish, which reports once to the weakly held delegate and dismisses the
 * screen. m_finished stops late callbacks from acting, and m_tradingVerifier blocks a second trade
 * and keeps the spinner on while the access token is fetched. Callbacks hold the screen weakly, so
 * they do nothing once it is gone.
 */
#include "screens/share/MicroblogSignInViewController.h"

#include "platform/crypto/OAuth.h"
#include "platform/foundation/Log.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/controls/ActivityIndicatorView.h"

namespace kw {

namespace {

constexpr double screenWidth = 320;
// The modal area: the window below the status bar.
constexpr double screenHeight = 460;

} // namespace

std::shared_ptr<MicroblogSignInViewController> MicroblogSignInViewController::forClient(
    const std::shared_ptr<MicroblogClient>& client, std::weak_ptr<MicroblogSignInDelegate> delegate)
{
    // An authorised client needs no sign-in screen.
    if (client->isAuthorized())
        return nullptr;
    return std::make_shared<MicroblogSignInViewController>(client, std::move(delegate));
}

MicroblogSignInViewController::MicroblogSignInViewController(std::shared_ptr<MicroblogClient> client, std::weak_ptr<MicroblogSignInDelegate> delegate)
    : m_client(std::move(client))
    , m_delegate(std::move(delegate))
{
    setTitle(std::string(screenTitle));
}

MicroblogSignInViewController::~MicroblogSignInViewController()
{
    // The bar was handed a raw pointer to this screen's navigation item. Clearing it stops the
    // bar, which the view also holds, from pointing at a destroyed item.
    if (m_bar)
        m_bar->setItems(nullptr, nullptr);
}

void MicroblogSignInViewController::loadView()
{
    auto view = std::make_shared<View>(Rect { 0, 0, screenWidth, screenHeight });
    view->setBackgroundColour(Colour::white());

    m_bar = std::make_shared<NavigationBar>(Rect { 0, 0, screenWidth, NavigationBar::height });
    view->addSubview(m_bar);

    // The web view fills the area below the bar: its height is 460 minus the bar's height.
    m_webView = std::make_shared<WebView>(Rect { 0, NavigationBar::height, screenWidth, screenHeight - NavigationBar::height });
    m_webView->setBackgroundColour(Colour::white());
    m_webView->setScalesPageToFit(true);
    view->addSubview(m_webView);

    m_spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    // The spinner is centred in the web view's area: x is 160, and y is the bar's height plus half
    // of the height left below it.
    m_spinner->setCenter({ screenWidth / 2, NavigationBar::height + (screenHeight - NavigationBar::height) / 2 });
    view->addSubview(m_spinner);

    setView(std::move(view));
}

void MicroblogSignInViewController::viewDidLoad()
{
    // This needs shared ownership, which the make_shared in forClient provides.
    auto self = std::static_pointer_cast<MicroblogSignInViewController>(shared_from_this());
    std::weak_ptr<MicroblogSignInViewController> weak = self;
    navigationItem().setLeftBarButtonItem(BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [weak](BarButtonItem&) {
        if (auto screen = weak.lock())
            screen->cancel();
    }));
    m_bar->setItems(&navigationItem(), nullptr);
    m_webView->setDelegate(std::weak_ptr<WebViewDelegate>(self));

    // The spinner turns until the request token's answer arrives.
    showBusy(true);
    m_client->requestTokenThen([weak](std::optional<std::string> token) {
        if (auto screen = weak.lock())
            screen->requestTokenArrived(token);
    });
}

void MicroblogSignInViewController::showBusy(bool busy)
{
    if (!m_spinner)
        return;
    if (busy)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
}

void MicroblogSignInViewController::requestTokenArrived(const std::optional<std::string>& token)
{
    // A cancel made while the token was on its way has already ended the screen.
    if (m_finished)
        return;
    // Either no token or an empty authorisation address ends the sign-in as failed.
    std::string address = token ? m_client->authorizeURL() : std::string();
    if (address.empty()) {
        KW_LOG("No request token: the sign-in page cannot be shown");
        finish(Outcome::Failed);
        return;
    }
    m_webView->loadRequest(address);
}

bool MicroblogSignInViewController::shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType)
{
    if (!MicroblogClient::isCallbackURL(url))
        return true;
    // The service's answer is for us, not a page to show.
    callbackReached(url);
    return false;
}

void MicroblogSignInViewController::callbackReached(const std::string& url)
{
    // A second callback, or one arriving after the end, is ignored, so the access token is asked
    // for only once.
    if (m_finished || m_tradingVerifier)
        return;
    auto question = url.find('?');
    std::string_view query = question == std::string::npos ? std::string_view() : std::string_view(url).substr(question + 1);
    query = query.substr(0, query.find('#'));
    auto answer = oauth::formDecode(query);
    auto token = oauth::formValue(answer, "oauth_token");
    auto verifier = oauth::formValue(answer, "oauth_verifier");
    // A "denied" key of any value, or a missing token or verifier, counts as a refusal.
    if (oauth::formValue(answer, "denied") || !token || !verifier) {
        KW_LOG("The sign-in was refused");
        finish(Outcome::Failed);
        return;
    }
    m_tradingVerifier = true;
    m_webView->stopLoading();
    showBusy(true);
    std::weak_ptr<MicroblogSignInViewController> weak = std::static_pointer_cast<MicroblogSignInViewController>(shared_from_this());
    m_client->requestAccessToken(*token, *verifier, [weak](std::optional<std::string> username) {
        auto screen = weak.lock();
        if (!screen)
            return;
        // The flag is cleared first so that the load callbacks' spinner rule applies again.
        screen->m_tradingVerifier = false;
        if (username)
            screen->finish(Outcome::SignedIn, *username);
        else
            screen->finish(Outcome::Failed);
    });
}

void MicroblogSignInViewController::cancel()
{
    finish(Outcome::Canceled);
}

void MicroblogSignInViewController::finish(Outcome outcome, const std::string& username)
{
    if (m_finished)
        return;
    // The flag is set before the delegate is told, so a cancel or callback it triggers is ignored.
    m_finished = true;
    // Dismissal may let go of the last other reference to this screen.
    auto self = shared_from_this();
    showBusy(false);
    if (m_webView)
        m_webView->stopLoading();
    // A delegate that is already gone is not told, but the screen still dismisses itself.
    if (auto delegate = m_delegate.lock()) {
        switch (outcome) {
        case Outcome::SignedIn:
            delegate->authenticatedWithUsername(username);
            break;
        case Outcome::Failed:
            delegate->authenticationFailed();
            break;
        case Outcome::Canceled:
            delegate->authenticationCanceled();
            break;
        }
    }
    dismissModalViewControllerAnimated(true);
}

void MicroblogSignInViewController::webViewDidStartLoad(WebView&)
{
    showBusy(true);
}

void MicroblogSignInViewController::webViewDidFinishLoad(WebView&)
{
    // While the verifier is being traded the spinner stays on even when a page finishes loading.
    if (!m_tradingVerifier)
        showBusy(false);
}

void MicroblogSignInViewController::didFailLoadWithError(WebView&, const std::string& error)
{
    // The user can still cancel; a page that failed to load is no answer from the service.
    KW_LOG("Sign-in page failed to load: %@", error);
    if (!m_tradingVerifier)
        showBusy(false);
}

} // namespace kw
