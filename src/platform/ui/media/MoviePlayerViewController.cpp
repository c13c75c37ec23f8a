#include "platform/ui/media/MoviePlayerViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/core/View.h"
#include "platform/ui/media/MoviePlayer.h"

namespace kw {

MoviePlayerViewController::MoviePlayerViewController(const std::string& contentURL)
    : m_player(MoviePlayer::create(contentURL))
{
    m_player->setControlStyle(MovieControlStyle::Fullscreen);
    m_finishedObserver = NotificationCenter::defaultCenter().addObserver(moviePlayerPlaybackDidFinishNotification, m_player.get(),
                                                                         [this](const Notification&) { dismissMoviePlayer(); });
}

MoviePlayerViewController::~MoviePlayerViewController()
{
    m_player->stop();
    // The picture's view points back at the player: it leaves the tree with it.
    m_player->view()->removeFromSuperview();
}

void MoviePlayerViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto& root = *view();
    root.setBackgroundColour(Colour::black());
    auto& picture = m_player->view();
    picture->setFrame(root.bounds());
    picture->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root.addSubview(picture);

    m_doneButton = Button::buttonWithType(ButtonType::RoundedRect);
    m_doneButton->setTitle("Done");
    m_doneButton->setFrame({10, 10, 64, 32});
    // The button stays on the window while the screen slides away, and may be tapped after the
    // screen is gone.
    m_doneButton->addTarget(ControlEventTouchUpInside,
                            whileAlive(weak_from_this(), [](ViewController& self, Control&) { static_cast<MoviePlayerViewController&>(self).done(); }));
    root.addSubview(m_doneButton);
}

void MoviePlayerViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Once: the screen appears again when something it presents goes away.
    if (m_started)
        return;
    m_started = true;
    m_player->play();
}

bool MoviePlayerViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const
{
    return true;
}

bool MoviePlayerViewController::performCommand(KeyCommand command)
{
    if (command != KeyCommand::Cancel)
        return ViewController::performCommand(command);
    done();
    return true;
}

void MoviePlayerViewController::done()
{
    auto player = m_player;
    player->stop();
    // The player's backend says nothing when told to stop: the notice a user leaving brings is
    // sent here, so that every observer of the player hears the end.
    NotificationCenter::defaultCenter().post(moviePlayerPlaybackDidFinishNotification, player.get(), MovieFinishReason::UserExited);
}

void MoviePlayerViewController::dismissMoviePlayer()
{
    m_finishedObserver.reset();
    if (presentingViewController())
        dismissModalViewControllerAnimated(true);
}

} // namespace kw
