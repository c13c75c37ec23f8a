/*
 * Provides the social network session's toolbar control, drawn like a bordered bar button, which
 * toggles between connecting and logging out. On a touch it checks the session. If connected, it
 * closes any login dialog it opened and logs out. Otherwise it opens a new login dialog, unless
 * one it opened is still shown. The title follows the session through updateTitle, called at
 * construction and after each touch.
 */
#include "screens/share/SocialNetworkLoginButton.h"

#include "platform/ui/controls/Label.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "screens/share/SocialNetworkDialog.h"

#include <algorithm>

namespace kw {

namespace {

// The dark grey of a bordered item on a black bar.
constexpr Colour loginButtonTint = Colour::white(0.28);

} // namespace

SocialNetworkLoginButton::SocialNetworkLoginButton(std::shared_ptr<SocialNetworkSession> session)
    : Button(ButtonType::Custom)
    , m_session(std::move(session))
{
    setOpaque(false);
    titleLabel()->setFont(Font::boldSystemFont(12));
    setTitleColour(Colour::white());
    setContentEdgeInsets({ 0, 8, 0, 8 });
    // The action captures nothing and reaches the button through the sender, so the button's own
    // control holds no reference to it.
    addTarget(ControlEventTouchUpInside, [](Control& sender) {
        auto& button = static_cast<SocialNetworkLoginButton&>(sender);
        auto current = button.m_session;
        // Held weakly: the dialog stays alive while shown because its panel keeps it, so this
        // locks to null once the dialog is gone.
        auto shown = button.m_loginDialog.lock();
        if (current->isConnected()) {
            if (shown)
                shown->dismiss();
            SocialNetworkLoginDialog::logOut(*current);
        } else if (!shown || !shown->isShown()) {
            auto dialog = SocialNetworkLoginDialog::create(current);
            button.m_loginDialog = dialog;
            dialog->show();
        }
        // Right after a login dialog opens the session is not yet connected, so the title stays
        // "Connect" until the owner calls updateTitle after login.
        button.updateTitle();
    });
    updateTitle();
    // Sized from the title just set: 30 high, and at least 60 wide.
    setFrame({ 0, 0, sizeThatFits({}).width, 30 });
}

void SocialNetworkLoginButton::updateTitle()
{
    setTitle(m_session->isConnected() ? "Log out" : "Connect");
}

void SocialNetworkLoginButton::drawRect(GraphicsContext& context, const Rect& dirty)
{
    // A bordered bar button's box, as the bar's own items draw it.
    Colour base = isHighlighted() ? loginButtonTint.darker(0.35) : loginButtonTint;
    Rect box = bounds().insetBy(0.5, 0.5);
    Path shape;
    shape.addRoundedRect(box, 5);
    // The top half runs from lighter to nearly the base colour. The jump between stops 0.5 and
    // 0.51 gives the hard edge of a glossy bar button.
    context.fillPathWithLinearGradient(shape, { box.x(), box.minY() }, { box.x(), box.maxY() },
                                       { { 0, base.lighter(0.22) }, { 0.5, base.lighter(0.05) }, { 0.51, base }, { 1, base.darker(0.08) } });
    context.strokePath(shape, base.darker(0.45), 1);
    Button::drawRect(context, dirty);
}

Size SocialNetworkLoginButton::sizeThatFits(Size size) const
{
    Size fits = Button::sizeThatFits(size);
    // The height is always 30 and the width never drops below 60. A title needing 48 points gets
    // 60; one needing 75 keeps 75.
    return { std::max(fits.width, 60.0), 30 };
}

} // namespace kw
