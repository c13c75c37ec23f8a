#pragma once

#include "feed/fetch/URLDownload.h"
#include "platform/foundation/RunLoop.h"
#include "screens/share/MicroblogSignInViewController.h"
#include "screens/share/ShareViewController.h"
#include "services/social/MicroblogClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kw {

// The microblog's share screen: a status text of at most 140 characters, the story's title and
// its address (shortened by the link shortener when the title would not fit beside it), which
// the user edits and posts after signing in with OAuth (MicroblogSignInViewController); the
// update goes through the MicroblogClient. The authorisation is kept in the user defaults for
// the whole app, so a later screen starts signed in until the user logs out.
class MicroblogShareViewController : public ShareViewController,
                                     public URLDownloadReceiver,
                                     public MicroblogClientDelegate,
                                     public MicroblogSignInDelegate {
public:
    // The user defaults key holding the microblog's authorisation data, one for the whole app.
    static constexpr const char* authDataKey = "authData";
    // How long the shortener may take before the screen gives up on it.
    static constexpr double shorteningTimeout = 15;

    // The title and address of what is shared.
    static std::shared_ptr<MicroblogShareViewController> create(std::optional<std::string> title, std::optional<std::string> url);
    ~MicroblogShareViewController() override;

    ShareService service() const override { return ShareService::Microblog; }
    bool isLoggedInToTwitter() const { return m_isLoggedInToTwitter; }

    // Button actions: posting the message (signing in first when needed); signing in or out.
    void send() override;
    void twitterLoginTapped();

    void viewDidAppear(bool animated) override;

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

private:
    friend class test::ShareScreenAccess;

    MicroblogShareViewController(std::optional<std::string> title, std::optional<std::string> url);
    std::shared_ptr<MicroblogShareViewController> self();

    void setUpService() override;
    void shortenURL();
    void shorteningFailed();
    void finishSetup(const std::string& address);
    void postTweet(const std::string& text);
    void logoutOfTwitter();
    void updateCharacterCount();

    std::string m_defaultURL;
    bool m_isLoggedInToTwitter = false;
    std::shared_ptr<MicroblogClient> m_microblogClient;
    // The shortening under way, and its time limit.
    std::shared_ptr<URLDownload> m_shortening;
    Timer m_shorteningTimer;
    std::shared_ptr<Label> m_characterCountLabel;
};

} // namespace kw
