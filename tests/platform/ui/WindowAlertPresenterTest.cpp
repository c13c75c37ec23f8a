// Alerts shown in the key window, as the desktop shows them.
#include "support/Screen.h"

#include "platform/Platform.h"
#include "platform/ui/alerts/AlertBoxView.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/alerts/WindowAlertPresenter.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(WindowAlertPresenter, ShowsABoxInTheKeyWindowUntilDismissed)
{
    test::Screen screen;
    WindowAlertPresenter presenter;
    auto first = AlertView::create("Offline", "No connection.", {}, "OK");
    auto second = AlertView::create("Saved", std::nullopt, {}, "OK", {"Open"});
    presenter.present(first);
    presenter.present(second);
    auto firstBox = presenter.boxFor(first);
    auto secondBox = presenter.boxFor(second);
    ASSERT_TRUE(firstBox && secondBox);
    EXPECT_EQ(firstBox->superview(), screen->window().get());
    EXPECT_EQ(screen->window()->subviews().back(), secondBox) << "the newest alert is on top";

    presenter.dismiss(first);
    EXPECT_FALSE(presenter.boxFor(first));
    EXPECT_EQ(presenter.boxFor(second), secondBox);
    screen->wait(1);
    EXPECT_EQ(firstBox->superview(), nullptr) << "the box leaves the window";
    presenter.dismiss(first); // twice: nothing
}

// The app may alert while it builds its first screen, before its window is key (the once-per-run
// no-connectivity alert does): the alert waits for the window instead of being lost.
TEST(WindowAlertPresenter, AnAlertShownBeforeAnyWindowWaitsForOne)
{
    test::Screen screen;
    Application::shared().reset();
    auto& presenter = dynamic_cast<WindowAlertPresenter&>(*Platform::current()->alertPresenter());
    auto waiting = AlertView::create("Offline", std::nullopt, {}, "OK");
    auto withdrawn = AlertView::create("Withdrawn", std::nullopt, {}, "OK");
    waiting->show();
    withdrawn->show();
    EXPECT_FALSE(presenter.boxFor(waiting));
    withdrawn->dismissWithClickedButtonIndex(0);

    screen->window()->makeKeyAndVisible();
    auto box = presenter.boxFor(waiting);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->superview(), screen->window().get());
    EXPECT_FALSE(presenter.boxFor(withdrawn)) << "an alert dismissed while it waited never shows";

    // Another window becomes key (the app's own, after a placeholder): the alert goes with it.
    auto other = std::make_shared<Window>(screen->window()->bounds());
    other->makeKeyAndVisible();
    ASSERT_TRUE(presenter.boxFor(waiting));
    EXPECT_EQ(presenter.boxFor(waiting)->superview(), other.get());
    EXPECT_EQ(box->superview(), nullptr);
    waiting->dismissWithClickedButtonIndex(0);
    EXPECT_FALSE(presenter.boxFor(waiting));
}

} // namespace
} // namespace kw
