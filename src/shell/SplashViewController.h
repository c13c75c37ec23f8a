#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/containers/ViewController.h"

#include <functional>
#include <memory>

namespace kw {

class MoviePlayer;

// The intro video: the resource "splashBasic.m4v" played full screen on white, without controls,
// filling the screen. When it ends (played through, or failed to play) the screen calls its
// finish handler once; a missing video file ends it the same way, so start-up always goes on.
// Portrait only.
class SplashViewController : public ViewController {
public:
    static constexpr const char* movieResource = "splashBasic.m4v";

    explicit SplashViewController(std::function<void()> finished);
    ~SplashViewController() override;

    // The player while the video plays; none when there was no video to play.
    const std::shared_ptr<MoviePlayer>& moviePlayer() const { return m_moviePlayer; }
    bool hasFinished() const { return m_finished == nullptr; }

    void viewDidLoad() override;

private:
    void moviePlayBackDidFinish();

    std::function<void()> m_finished;
    std::shared_ptr<MoviePlayer> m_moviePlayer;
    NotificationCenter::Subscription m_observer;
};

} // namespace kw
