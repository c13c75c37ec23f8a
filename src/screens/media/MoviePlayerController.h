#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/alerts/AlertView.h"

#include <memory>
#include <string>

namespace kw {

class CustomActivityView;
class Link;
class MoviePlayer;
class View;

// The one media player of the process, which plays a link's audio or video inside a view the
// caller gives (the entry screen puts its view into the entry's media strip on every layout),
// with a "Loading Media..." box over the window while the stream starts. Media that is neither
// audio nor an HTTP live stream plays only on Wi-Fi; without it the user is offered the desktop's
// browser instead. Main thread.
class MoviePlayerController : public AlertViewDelegate, public std::enable_shared_from_this<MoviePlayerController> {
public:
    // Made on first call, the same object afterwards.
    static std::shared_ptr<MoviePlayerController> getMoviePlayer();
    // Tests only: the next getMoviePlayer() makes a fresh one on the platform installed then.
    static void resetForTesting();

    static constexpr const char* wifiAlertTitle = "This Media File Requires WiFi to Play Within %@";
    static constexpr const char* wifiAlertMessage = "Would you like to play this media file in your browser instead?";

    ~MoviePlayerController() override;

    // Plays the link in `videoView`, subject to the Wi-Fi rule.
    void playVideoWithLink(const Link& link, const std::shared_ptr<View>& videoView);

    const std::shared_ptr<MoviePlayer>& moviePlayer() const { return m_moviePlayer; }
    const std::shared_ptr<Link>& link() const { return m_link; }
    const std::shared_ptr<CustomActivityView>& customActivityView() const { return m_customActivityView; }

    // AlertViewDelegate: "OK" opens the link outside the app.
    void clickedButtonAtIndex(AlertView& alertView, int buttonIndex) override;

private:
    MoviePlayerController();
    void stopObserving();
    // The player's stream began (or ended before it could): the "Loading Media..." box goes.
    void hideActivityView();

    std::shared_ptr<MoviePlayer> m_moviePlayer;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<CustomActivityView> m_customActivityView;
    NotificationCenter::Subscription m_loadStateObserver;
    NotificationCenter::Subscription m_finishedObserver;
    // The address the Wi-Fi alert offers to open outside, kept apart from m_link so that a later
    // play does not change what the alert on screen meant.
    std::string m_offeredHref;
};

} // namespace kw
