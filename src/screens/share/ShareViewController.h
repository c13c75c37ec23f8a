#pragma once

#include "feed/fetch/URLDownload.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/controls/TextView.h"
#include "screens/share/MicroblogSignInViewController.h"
#include "screens/share/SocialNetworkDialog.h"
#include "screens/share/SocialNetworkLoginButton.h"
#include "services/social/MicroblogClient.h"
#include "services/social/SocialNetworkClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kw {

class BarButtonItem;
class Entry;
class Label;
class MailComposeViewController;
class MailComposeViewControllerDelegate;
class NavigationBar;
class Toolbar;

// The share screen, one class for both services, presented modally by the entry screen and the
// in-app browser, which make it once and present it again on later choices.
//
// Twitter: a status text of at most 140 characters, the story's title and its address (shortened
// by the link shortener when the title would not fit beside it), which the user edits and posts
// after signing in with OAuth. Facebook: the user logs in, sees a preview naming their first name,
// adds a comment and posts the link with a description and an image through the stream dialog.
class ShareViewController : public ViewController,
                            public AlertViewDelegate,
                            public URLDownloadReceiver,
                            public TextViewDelegate,
                            public MicroblogClientDelegate,
                            public MicroblogSignInDelegate,
                            public SocialNetworkSessionDelegate,
                            public SocialNetworkRequestDelegate,
                            public SocialNetworkDialogDelegate {
public:
    static constexpr int twitterService = 0;
    static constexpr int facebookService = 1;

    // The user defaults key holding the microblog's authorisation data, one for the whole app.
    static constexpr const char* authDataKey = "authData";
    // How long the shortener may take before the screen gives up on it.
    static constexpr double shorteningTimeout = 15;

    // Twitter: the title and address of what is shared.
    static std::shared_ptr<ShareViewController> create(int serviceType, std::optional<std::string> title, std::optional<std::string> url);
    // Facebook: also the application's key and secret; the template id is kept, not used.
    static std::shared_ptr<ShareViewController> create(int serviceType, std::optional<std::string> title, std::optional<std::string> url,
                                                       std::string apiKey, std::string apiSecret, std::optional<std::int64_t> templateId);
    ~ShareViewController() override;

    // What the entry screen and the in-app browser open, for an entry and the address shared:
    // the Twitter screen; the Facebook screen with the app's key and secret (services settings
    // "facebook_api_key", "facebook_api_secret"), the entry's thumbnail, its shortened
    // description and an empty message; and the share mail (subject the title, the HTML body
    // naming the app, credited when the configuration's is_tessaly_publish is true).
    static std::shared_ptr<ShareViewController> twitterScreen(const Entry& entry, const std::string& address);
    static std::shared_ptr<ShareViewController> facebookScreen(const Entry& entry, const std::string& address);
    static std::shared_ptr<MailComposeViewController> shareMail(const Entry& entry, const std::string& address,
                                                                std::weak_ptr<MailComposeViewControllerDelegate> delegate);

    int shareServiceType() const { return m_shareServiceType; }
    const std::optional<std::string>& linkTitle() const { return m_linkTitle; }
    const std::optional<std::string>& linkUrl() const { return m_linkUrl; }
    const std::string& apiKey() const { return m_apiKey; }
    const std::string& apiSecret() const { return m_apiSecret; }
    std::int64_t facebookTemplateId() const { return m_facebookTemplateId; }
    const std::string& description() const { return m_description; }
    void setDescription(std::string description) { m_description = std::move(description); }
    const std::string& thumbnailURL() const { return m_thumbnailURL; }
    void setThumbnailURL(std::string url) { m_thumbnailURL = std::move(url); }
    const std::string& defaultURL() const { return m_defaultURL; }
    bool hiddenStatusBar() const { return m_hiddenStatusBar; }
    bool isLoggedInToTwitter() const { return m_isLoggedInToTwitter; }
    const std::shared_ptr<SocialNetworkSession>& session() const { return m_session; }
    const std::shared_ptr<MicroblogClient>& microblogClient() const { return m_microblogClient; }

    const std::shared_ptr<NavigationBar>& titleBar() const { return m_titleBar; }
    const std::shared_ptr<Toolbar>& toolBar() const { return m_toolBar; }
    const std::shared_ptr<BarButtonItem>& sendButton() const { return m_sendButton; }
    const std::shared_ptr<BarButtonItem>& cancelButton() const { return m_cancelButton; }
    const std::shared_ptr<BarButtonItem>& spaceButton() const { return m_spaceButton; }
    const std::shared_ptr<BarButtonItem>& loginButton() const { return m_loginButton; }
    const std::shared_ptr<TextView>& messageView() const { return m_messageView; }
    const std::shared_ptr<Label>& messageTitleLabel() const { return m_messageTitleLabel; }
    const std::shared_ptr<Label>& characterCountLabel() const { return m_characterCountLabel; }
    const std::shared_ptr<Label>& staticUpdateLabel() const { return m_staticUpdateLabel; }
    // The social network's login control, on the toolbar (Facebook only).
    const std::shared_ptr<SocialNetworkLoginButton>& facebookLoginButton() const { return m_facebookLoginButton; }
    // The stream dialog shown last (Facebook only).
    const std::shared_ptr<SocialNetworkStreamDialog>& streamDialog() const { return m_streamDialog; }
    // The alert showing, if any.
    const std::shared_ptr<AlertView>& alert() const { return m_alert; }
    // Whether the send button is on the toolbar now.
    bool isSendButtonShown() const { return m_sendButtonShown; }

    // Button actions.
    void send();
    void cancel();
    void twitterLoginTapped();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // AlertViewDelegate: both alerts close the screen once dismissed.
    void clickedButtonAtIndex(AlertView&, int) override { }
    void didDismissWithButtonIndex(AlertView& alertView, int buttonIndex) override;
    // URLDownloadReceiver: the shortener's answer, or its failure.
    void receivedData(const std::vector<std::uint8_t>& data, URLDownload& download, const std::any& tag) override;
    void receivedDataError(URLDownload& download, const std::any& tag) override;
    // TextViewDelegate: the typing rule and the counter.
    void textViewDidChange(TextView& textView) override;
    // MicroblogClientDelegate.
    std::string cachedTwitterOAuthDataForUsername(const std::string& username) override;
    void storeCachedTwitterOAuthData(const std::string& data, const std::string& username) override;
    void requestSucceeded(const std::string& requestIdentifier) override;
    void requestFailed(const std::string& requestIdentifier, const std::string& error) override;
    // MicroblogSignInDelegate.
    void authenticatedWithUsername(const std::string& username) override;
    void authenticationFailed() override;
    void authenticationCanceled() override;
    // SocialNetworkSessionDelegate.
    void sessionDidLogin(SocialNetworkSession& session) override;
    void sessionDidLogout(SocialNetworkSession& session) override;
    // SocialNetworkRequestDelegate.
    void requestDidLoad(SocialNetworkRequest& request, const nlohmann::json& result) override;
    // SocialNetworkDialogDelegate.
    void dialogDidSucceed(SocialNetworkDialog& dialog) override;
    void dialogDidCancel(SocialNetworkDialog& dialog) override;

private:
    ShareViewController(int serviceType, std::optional<std::string> title, std::optional<std::string> url, std::string apiKey,
                        std::string apiSecret, std::int64_t templateId);
    template<typename Interface>
    std::weak_ptr<Interface> weakAs();

    void setupTwitter();
    void setupFacebook();
    void shortenURL();
    void shorteningFailed();
    void finishSetup(const std::string& address);
    void postTweet(const std::string& text);
    void postFeed();
    void logoutOfTwitter();
    void setToolbarItems(bool showSendButton, bool animated);
    void showPreview(const std::string& firstName);
    void showAlert(std::string title, std::string message);
    void updateCharacterCount();
    // Puts the status bar back and has the presenting screen dismiss this one.
    void close();

    int m_shareServiceType = twitterService;
    std::optional<std::string> m_linkTitle;
    std::optional<std::string> m_linkUrl;
    std::string m_apiKey;
    std::string m_apiSecret;
    std::int64_t m_facebookTemplateId = 0;
    std::string m_description;
    std::string m_thumbnailURL;
    std::string m_defaultURL;
    bool m_hiddenStatusBar = false;
    bool m_isLoggedInToTwitter = false;
    bool m_sendButtonShown = false;
    std::shared_ptr<SocialNetworkSession> m_session;
    std::shared_ptr<MicroblogClient> m_microblogClient;
    std::shared_ptr<SocialNetworkLoginButton> m_facebookLoginButton;
    std::shared_ptr<SocialNetworkStreamDialog> m_streamDialog;
    std::shared_ptr<AlertView> m_alert;
    // The shortening under way, and its time limit.
    std::shared_ptr<URLDownload> m_shortening;
    Timer m_shorteningTimer;

    std::shared_ptr<NavigationBar> m_titleBar;
    std::shared_ptr<Toolbar> m_toolBar;
    std::shared_ptr<BarButtonItem> m_sendButton;
    std::shared_ptr<BarButtonItem> m_cancelButton;
    std::shared_ptr<BarButtonItem> m_spaceButton;
    std::shared_ptr<BarButtonItem> m_loginButton;
    std::shared_ptr<TextView> m_messageView;
    std::shared_ptr<Label> m_messageTitleLabel;
    std::shared_ptr<Label> m_characterCountLabel;
    std::shared_ptr<Label> m_staticUpdateLabel;
};

} // namespace kw
