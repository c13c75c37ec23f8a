#pragma once

#include "screens/share/ShareViewController.h"
#include "screens/share/SocialNetworkDialog.h"
#include "screens/share/SocialNetworkLoginButton.h"
#include "services/social/SocialNetworkClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kw {

// The social network's share screen: the user logs in with the login button (its dialog opens as
// the screen appears unless a saved session resumes), sees a preview naming their first name,
// adds a comment and posts the link with a description and an image through the stream dialog
// (SocialNetworkStreamDialog). A post the dialog did not publish says so in an alert.
class SocialNetworkShareViewController : public ShareViewController,
                                         public SocialNetworkSessionDelegate,
                                         public SocialNetworkRequestDelegate,
                                         public SocialNetworkDialogDelegate {
public:
    // The title and address of what is shared, and the application's key and secret; the
    // template id is kept, not used.
    static std::shared_ptr<SocialNetworkShareViewController> create(std::optional<std::string> title, std::optional<std::string> url,
                                                                    std::string apiKey, std::string apiSecret,
                                                                    std::optional<std::int64_t> templateId);

    ShareService service() const override { return ShareService::SocialNetwork; }
    // The story's description and image, posted with the link.
    void setDescription(std::string description) { m_description = std::move(description); }
    void setThumbnailURL(std::string url) { m_thumbnailURL = std::move(url); }

    // Button action: opens the stream dialog with the message.
    void send() override;

    void viewDidAppear(bool animated) override;

    // SocialNetworkSessionDelegate.
    void sessionDidLogin(SocialNetworkSession& session) override;
    void sessionDidLogout(SocialNetworkSession& session) override;
    // SocialNetworkRequestDelegate.
    void requestDidLoad(SocialNetworkRequest& request, const nlohmann::json& result) override;
    // SocialNetworkDialogDelegate.
    void dialogDidSucceed(SocialNetworkDialog& dialog) override;
    void dialogDidCancel(SocialNetworkDialog& dialog) override;

private:
    friend class test::ShareScreenAccess;

    SocialNetworkShareViewController(std::optional<std::string> title, std::optional<std::string> url, std::string apiKey,
                                     std::string apiSecret, std::int64_t templateId);
    std::shared_ptr<SocialNetworkShareViewController> self();

    void setUpService() override;
    void showPreview(const std::string& firstName);

    std::string m_apiKey;
    std::string m_apiSecret;
    std::int64_t m_facebookTemplateId = 0;
    std::string m_description;
    std::string m_thumbnailURL;
    std::shared_ptr<SocialNetworkSession> m_session;
    // The login control on the toolbar, and the stream dialog shown last.
    std::shared_ptr<SocialNetworkLoginButton> m_facebookLoginButton;
    std::shared_ptr<SocialNetworkStreamDialog> m_streamDialog;
    // The preview above the message, naming the user once the service has told their first name.
    std::shared_ptr<Label> m_staticUpdateLabel;
};

} // namespace kw
