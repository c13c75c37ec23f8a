#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/media/MoviePlayerViewController.h"

#include <memory>
#include <string>

namespace kw {

class ActivityIndicatorView;
class Button;
class Label;
class View;

// The full-screen player a feed's video plays in: the platform's player screen with a loading
// overlay over all of it (a spinner, "Loading...", and "Cancel") until the stream's load state
// first changes. The screen closes itself when playback ends or when the user cancels.
class FullScreenMovieViewController : public MoviePlayerViewController {
public:
    explicit FullScreenMovieViewController(const std::string& contentURL);

    static constexpr const char* loadingText = "Loading...";

    // The overlay and its parts.
    const std::shared_ptr<View>& statusView() const { return m_statusView; }
    const std::shared_ptr<Button>& cancelButton() const { return m_cancelButton; }
    const std::shared_ptr<ActivityIndicatorView>& spinner() const { return m_spinner; }
    const std::shared_ptr<Label>& loadingLabel() const { return m_loadingLabel; }

    // "Cancel": stops the player and closes the screen at once.
    void cancelButtonPressed();

    void viewDidLoad() override;

private:
    // Builds the overlay and its four parts.
    void loadStatusView();
    void loadStateDidChange();
    void stopObserving();

    std::shared_ptr<View> m_statusView;
    std::shared_ptr<Button> m_cancelButton;
    std::shared_ptr<ActivityIndicatorView> m_spinner;
    std::shared_ptr<Label> m_loadingLabel;
    NotificationCenter::Subscription m_loadStateObserver;
    NotificationCenter::Subscription m_finishedObserver;
};

} // namespace kw
