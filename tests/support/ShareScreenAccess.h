#pragma once

// What the tests look at inside the share screens: their bars, labels, the alert showing, the
// stream dialog, and the values each screen was made with. A friend of the screens, so they need
// no getters that only the tests would call.

#include "screens/share/MicroblogShareViewController.h"
#include "screens/share/ShareViewController.h"
#include "screens/share/SocialNetworkShareViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kw::test {

class ShareScreenAccess {
public:
    // Both screens.
    static const std::optional<std::string>& linkTitle(const ShareViewController& s) { return s.m_linkTitle; }
    static const std::optional<std::string>& linkUrl(const ShareViewController& s) { return s.m_linkUrl; }
    static bool hiddenStatusBar(const ShareViewController& s) { return s.m_hiddenStatusBar; }
    static const std::shared_ptr<NavigationBar>& titleBar(const ShareViewController& s) { return s.m_titleBar; }
    static const std::shared_ptr<Toolbar>& toolBar(const ShareViewController& s) { return s.m_toolBar; }
    static const std::shared_ptr<BarButtonItem>& sendButton(const ShareViewController& s) { return s.m_sendButton; }
    static const std::shared_ptr<BarButtonItem>& cancelButton(const ShareViewController& s) { return s.m_cancelButton; }
    static const std::shared_ptr<BarButtonItem>& loginButton(const ShareViewController& s) { return s.m_loginButton; }
    static const std::shared_ptr<TextView>& messageView(const ShareViewController& s) { return s.m_messageView; }
    static const std::shared_ptr<Label>& messageTitleLabel(const ShareViewController& s) { return s.m_messageTitleLabel; }
    // The alert showing, if any.
    static const std::shared_ptr<AlertView>& alert(const ShareViewController& s) { return s.m_alert; }
    // Whether the send button is on the toolbar now.
    static bool isSendButtonShown(const ShareViewController& s) { return s.m_sendButtonShown; }

    // The microblog's screen.
    static const std::string& defaultURL(const MicroblogShareViewController& s) { return s.m_defaultURL; }
    static const std::shared_ptr<Label>& characterCountLabel(const MicroblogShareViewController& s) { return s.m_characterCountLabel; }
    static const std::shared_ptr<MicroblogClient>& microblogClient(const MicroblogShareViewController& s) { return s.m_microblogClient; }

    // The social network's screen.
    static const std::string& apiKey(const SocialNetworkShareViewController& s) { return s.m_apiKey; }
    static const std::string& apiSecret(const SocialNetworkShareViewController& s) { return s.m_apiSecret; }
    static std::int64_t facebookTemplateId(const SocialNetworkShareViewController& s) { return s.m_facebookTemplateId; }
    static const std::string& description(const SocialNetworkShareViewController& s) { return s.m_description; }
    static const std::string& thumbnailURL(const SocialNetworkShareViewController& s) { return s.m_thumbnailURL; }
    static const std::shared_ptr<SocialNetworkLoginButton>& loginControl(const SocialNetworkShareViewController& s)
    {
        return s.m_facebookLoginButton;
    }
    // The stream dialog shown last.
    static const std::shared_ptr<SocialNetworkStreamDialog>& streamDialog(const SocialNetworkShareViewController& s) { return s.m_streamDialog; }
    static const std::shared_ptr<Label>& staticUpdateLabel(const SocialNetworkShareViewController& s) { return s.m_staticUpdateLabel; }
};

} // namespace kw::test
