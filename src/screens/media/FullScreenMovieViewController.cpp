/*
 * Wraps the platform player screen with a black loading overlay that holds a spinner, a label and
 * a Cancel button. The constructor subscribes to this player's notices and builds the overlay.
 * viewDidLoad wires the button and adds the overlay to the root view. The first load-state change
 * hides the overlay. Cancel and the end of playback drop both subscriptions.
 */
#include "screens/media/FullScreenMovieViewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/media/MoviePlayer.h"

namespace kw {

FullScreenMovieViewController::FullScreenMovieViewController(const std::string& contentURL)
    : MoviePlayerViewController(contentURL)
{
    auto& centre = NotificationCenter::defaultCenter();
    // Passing the player as the sender limits both observers to notices from this player.
    const void* player = moviePlayer().get();
    m_loadStateObserver = centre.addObserver(moviePlayerLoadStateDidChangeNotification, player,
                                             [this](const Notification&) { loadStateDidChange(); });
    // The base closes the screen on the same notice; the overlay's own observers go with it.
    m_finishedObserver = centre.addObserver(moviePlayerPlaybackDidFinishNotification, player,
                                            [this](const Notification&) { stopObserving(); });
    // The overlay is built here, but it is only attached to the screen in viewDidLoad, once the
    // root view exists.
    loadStatusView();
}

void FullScreenMovieViewController::stopObserving()
{
    m_loadStateObserver.reset();
    m_finishedObserver.reset();
}

void FullScreenMovieViewController::loadStatusView()
{
    m_statusView = std::make_shared<View>(Rect {0, 0, 320, 460});
    m_statusView->setBackgroundColour(Colour::black());
    m_statusView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    // Spinner, text and button stay together in the middle whatever the screen's size.
    constexpr std::uint32_t centred = AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin
        | AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin;
    m_spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    Size spinner = m_spinner->bounds().size;
    // The spinner is centred on (160, 180) in the overlay's 320 x 460 starting frame, above the
    // label and the button.
    m_spinner->setFrame({160 - spinner.width / 2, 180 - spinner.height / 2, spinner.width, spinner.height});
    m_spinner->setAutoresizingMask(centred);
    m_spinner->startAnimating();
    m_statusView->addSubview(m_spinner);

    m_loadingLabel = std::make_shared<Label>(Rect {60, 210, 200, 24});
    m_loadingLabel->setText(loadingText);
    m_loadingLabel->setFont(Font::boldSystemFont(17));
    m_loadingLabel->setTextColour(Colour::white());
    m_loadingLabel->setBackgroundColour(Colour::clear());
    m_loadingLabel->setTextAlignment(TextAlignment::Center);
    m_loadingLabel->setAutoresizingMask(centred);
    m_statusView->addSubview(m_loadingLabel);

    m_cancelButton = Button::buttonWithType(ButtonType::RoundedRect);
    m_cancelButton->setTitle("Cancel");
    m_cancelButton->setFrame({110, 250, 100, 37});
    m_cancelButton->setAutoresizingMask(centred);
    m_statusView->addSubview(m_cancelButton);
}

void FullScreenMovieViewController::viewDidLoad()
{
    MoviePlayerViewController::viewDidLoad();
    // Here rather than with the button: the screen is not held by anyone yet while it is being
    // made. The button may be tapped as it slides away after the screen has gone.
    m_cancelButton->addTarget(ControlEventTouchUpInside, whileAlive(weak_from_this(), [](ViewController& self, Control&) {
        static_cast<FullScreenMovieViewController&>(self).cancelButtonPressed();
    }));
    auto& root = *view();
    // The overlay first takes the root's size, and from then on its resizing mask keeps it
    // matched.
    m_statusView->setFrame(root.bounds());
    root.addSubview(m_statusView);
}

void FullScreenMovieViewController::loadStateDidChange()
{
    // Only the first change matters; dropping the observer keeps later changes from running this
    // again.
    m_loadStateObserver.reset();
    m_spinner->stopAnimating();
    m_statusView->setHidden(true);
}

void FullScreenMovieViewController::cancelButtonPressed()
{
    KW_LOG("I'm stopping!!!!");
    // Both subscriptions are dropped before the player is stopped, so none of this screen's
    // handlers act on what stopping triggers.
    stopObserving();
    moviePlayer()->stop();
    dismissMoviePlayer();
}

} // namespace kw
