#pragma once

#include "platform/ui/controls/Button.h"

#include <memory>

namespace kw {

class SocialNetworkDialog;
class SocialNetworkSession;

// The service's login control: "Connect" opens the login dialog, "Log out" ends the session.
// Touching it (or sending it touch-up-inside) does what its title says.
class SocialNetworkLoginButton : public Button {
public:
    explicit SocialNetworkLoginButton(std::shared_ptr<SocialNetworkSession> session);
    // Follows the session's state; the owner calls it after logging in or out.
    void updateTitle();
    const std::shared_ptr<SocialNetworkSession>& session() const { return m_session; }

    Size sizeThatFits(Size size) const override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    std::shared_ptr<SocialNetworkSession> m_session;
    // The login page this button opened, while it is shown: one at a time, and logging out
    // closes it.
    std::weak_ptr<SocialNetworkDialog> m_loginDialog;
};

} // namespace kw
