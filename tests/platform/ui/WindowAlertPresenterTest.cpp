// Alerts shown in the key window, as the desktop shows them.
#include "support/Screen.h"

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

TEST(WindowAlertPresenter, WithoutAKeyWindowShowsNothing)
{
    test::Screen screen;
    Application::shared().reset();
    WindowAlertPresenter presenter;
    auto alert = AlertView::create("Offline", std::nullopt, {}, "OK");
    presenter.present(alert);
    EXPECT_FALSE(presenter.boxFor(alert));
    presenter.dismiss(alert);
}

} // namespace
} // namespace kw
