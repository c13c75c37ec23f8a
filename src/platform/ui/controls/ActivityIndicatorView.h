#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/View.h"

#include <optional>

namespace kw {

enum class ActivityIndicatorViewStyle {
    // 37 points, white: over dark boxes and pictures.
    WhiteLarge,
    // 20 points, white: on bars.
    White,
    // 20 points, grey: on white lists.
    Gray,
};

// The spinner that says something is under way: twelve spokes, the brightest stepping round about
// twelve times a second while animating. It spins only while in a window, and a stopped spinner
// hides itself unless told not to.
class ActivityIndicatorView : public View {
public:
    static constexpr int spokeCount = 12;
    // How long each step of the turn shows.
    static constexpr RunLoop::Duration stepInterval{83};

    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    ~ActivityIndicatorView() override;

    ActivityIndicatorViewStyle style() const { return m_style; }
    // Changes the size to the style's.
    void setStyle(ActivityIndicatorViewStyle style);
    // The spokes' colour; the style's when none is set.
    const std::optional<Colour>& colour() const { return m_colour; }
    void setColour(std::optional<Colour> colour);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    // The spoke drawn brightest now (0 at the top, going clockwise).
    int step() const { return m_step; }

    Size sizeThatFits(Size size) const override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void didMoveToWindow() override;

private:
    void scheduleStep();

    ActivityIndicatorViewStyle m_style;
    std::optional<Colour> m_colour;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    int m_step = 0;
    Timer m_timer;
};

} // namespace kw
