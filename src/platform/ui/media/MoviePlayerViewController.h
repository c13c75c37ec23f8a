#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/containers/ViewController.h"

#include <memory>
#include <string>

namespace kw {

class Button;
class MoviePlayer;

// The full-screen player screen: made with a content address, it shows the player's picture over
// black with the full-screen controls and a "Done" button in the corner. It starts playing once on
// screen and dismisses itself (animated) when playback finishes, however it finishes; "Done" ends
// it as a user leaving does: the stream stops and the player says it finished, user exited.
// Presented modally. Main thread.
class MoviePlayerViewController : public ViewController {
public:
    explicit MoviePlayerViewController(const std::string& contentURL);
    ~MoviePlayerViewController() override;

    const std::shared_ptr<MoviePlayer>& moviePlayer() const { return m_player; }
    const std::shared_ptr<Button>& doneButton() const { return m_doneButton; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const override;
    // Escape ends the film as "Done" does.
    bool performCommand(KeyCommand command) override;

protected:
    // Closes the screen, animated, if it is still presented; the finished notice's own handling.
    void dismissMoviePlayer();

private:
    void done();

    std::shared_ptr<MoviePlayer> m_player;
    std::shared_ptr<Button> m_doneButton;
    NotificationCenter::Subscription m_finishedObserver;
    bool m_started = false;
};

} // namespace kw
