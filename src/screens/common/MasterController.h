#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/containers/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

class CustomActivityView;
class Image;
class Link;
class MoviePlayer;
class NavigationBar;
class View;

// The base of every module screen and of the screens pushed from them: the header image start-up
// drew for the module, sliding the navigation bar out of the way and back, and playing an entry's
// audio (in the strip the subclass gives as audioView, with the "Loading Audio..." box while the
// stream starts) or video (full screen). Every orientation is allowed.
class MasterController : public ViewController {
public:
    MasterController();
    // The player is stopped and let go with the screen.
    ~MasterController() override;

    // The module's header image, drawn at start-up; none on screens pushed from a row.
    const std::shared_ptr<const Image>& headerImage() const { return m_headerImage; }
    void setHeaderImage(std::shared_ptr<const Image> image) { m_headerImage = std::move(image); }

    // A module tab's bar as it comes on screen: tinted with the header colour when the app has a
    // configuration section, showing the header image instead of the title when the app has one,
    // and opaque; the tab bar shows.
    void styleModuleBar();

    bool isNavigationBarHidden() const { return m_isNavigationBarHidden; }
    // Slides the navigation bar up by its height, or back, in a 1.0-second named animation.
    void showNavigationBarView();
    void hideNavigationBarView();
    void toggleNavigationBarView();

    // Stops any player and plays the link's address with its controls in audioView, the
    // "Loading Audio..." box over the screen until this player's stream reports its first load
    // state. A stream that ends before that (it could not be played) takes the box away too.
    void playAudioWithLink(const Link& link);
    // Presents the full-screen player for the link's address, modally; this screen keeps no player.
    void playVideoWithLink(const Link& link);

    // Where audio shows the player's controls; none plays without visible controls.
    const std::shared_ptr<View>& audioView() const { return m_audioView; }
    void setAudioView(std::shared_ptr<View> view) { m_audioView = std::move(view); }
    const std::shared_ptr<CustomActivityView>& customActivityView() const { return m_customActivityView; }
    const std::shared_ptr<MoviePlayer>& moviePlayer() const { return m_moviePlayer; }

    // Makes the hidden "Loading Audio..." box. Subclasses call it first from their own.
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const override;

protected:
    void movieFinishedCallback(const Notification& notification);
    void playerLoadStateDidChange(const Notification& notification);

private:
    void stopPlayer();
    // Moves the bar to `offset` from where it rests when shown, in the named 1.0-second slide.
    void slideNavigationBar(NavigationBar& bar, const char* name, double offset);

    std::shared_ptr<const Image> m_headerImage;
    bool m_isNavigationBarHidden = false;
    std::optional<double> m_shownBarY;
    std::shared_ptr<View> m_audioView;
    std::shared_ptr<CustomActivityView> m_customActivityView;
    std::shared_ptr<MoviePlayer> m_moviePlayer;
    NotificationCenter::Subscription m_finishedObserver;
    NotificationCenter::Subscription m_loadStateObserver;
};

} // namespace kw
