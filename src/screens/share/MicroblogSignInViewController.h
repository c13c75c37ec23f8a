#pragma once

#include "platform/ui/containers/ViewController.h"
#include "platform/ui/web/WebView.h"
#include "services/social/MicroblogClient.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

class ActivityIndicatorView;
class NavigationBar;

// What the sign-in screen tells whoever asked for it. Held weakly; main thread.
class MicroblogSignInDelegate {
public:
    virtual ~MicroblogSignInDelegate() = default;
    virtual void authenticatedWithUsername(const std::string& /*username*/) { }
    virtual void authenticationFailed() { }
    virtual void authenticationCanceled() { }
};

// The microblog service's own sign-in page, presented modally: a bar titled "Sign in" with a
// "Cancel" button over a web view. A spinner turns while the request token (and later the access
// token) is fetched; then the service's authorisation page loads. The page ends by sending the
// browser to the client's callback address, which the screen keeps from loading: it trades the
// verifier for the access token, tells its delegate how it went and dismisses itself.
class MicroblogSignInViewController final : public ViewController, public WebViewDelegate {
public:
    static constexpr const char* screenTitle = "Sign in";

    // The sign-in screen for the client, to be presented modally; it dismisses itself when done.
    // Nothing when the client is already authorised.
    static std::shared_ptr<MicroblogSignInViewController> forClient(const std::shared_ptr<MicroblogClient>& client,
                                                                    std::weak_ptr<MicroblogSignInDelegate> delegate);
    MicroblogSignInViewController(std::shared_ptr<MicroblogClient> client, std::weak_ptr<MicroblogSignInDelegate> delegate);
    ~MicroblogSignInViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    // The Cancel button's action.
    void cancel();

    // For tests and the screen's owner.
    const std::shared_ptr<WebView>& webView() const { return m_webView; }
    const std::shared_ptr<NavigationBar>& navigationBar() const { return m_bar; }
    const std::shared_ptr<ActivityIndicatorView>& spinner() const { return m_spinner; }
    // The sign-in has ended (signed in, failed or cancelled); nothing more is reported.
    bool isFinished() const { return m_finished; }

    bool shouldStartLoadWithRequest(WebView& view, const std::string& url, WebViewNavigationType type) override;
    void webViewDidStartLoad(WebView& view) override;
    void webViewDidFinishLoad(WebView& view) override;
    void didFailLoadWithError(WebView& view, const std::string& error) override;

private:
    void requestTokenArrived(const std::optional<std::string>& token);
    void callbackReached(const std::string& url);
    enum class Outcome { SignedIn, Failed, Canceled };
    void finish(Outcome outcome, const std::string& username = {});
    void showBusy(bool busy);

    std::shared_ptr<MicroblogClient> m_client;
    std::weak_ptr<MicroblogSignInDelegate> m_delegate;
    std::shared_ptr<NavigationBar> m_bar;
    std::shared_ptr<WebView> m_webView;
    std::shared_ptr<ActivityIndicatorView> m_spinner;
    bool m_finished = false;
    bool m_tradingVerifier = false;
};

} // namespace kw
