#pragma once

#include "platform/ui/core/Geometry.h"
#include "platform/ui/drawing/Colour.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kw {

class View;

enum class AnimationCurve {
    EaseInOut,
    EaseIn,
    EaseOut,
    Linear,
};

struct AnimationOptions {
    // For the log and for tests: what is moving ("showNavigationBarView").
    std::string name;
    double duration = 0.2;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    // Start a property from where an animation already moving it has got to, instead of from
    // where that animation was headed.
    bool beginFromCurrentState = false;
};

using AnimatableValue = std::variant<double, Point, Rect, AffineTransform, EdgeInsets, Colour>;

// View animations on the run loop's clock: properties changed inside animate() move from their
// present values to the new ones over the duration, stepped every 10 ms (so a test advancing a
// manual clock by half the duration sees the half-way state). Outside animate(), changes are
// immediate. Main thread.
//
// While a property moves, reading it gives where it is now. A new animation of the same property
// of the same view replaces the running one: it starts from the present value when
// beginFromCurrentState, else from the old animation's end.
class Animation {
public:
    // completion(finished) runs once every property of the block has arrived; finished is false
    // when a later animation took one over first. With nothing to animate it runs on the next
    // turn of the loop after the delay and duration.
    static void animate(const AnimationOptions& options, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {});

    // With animated false, changes() runs at once and completion(true) follows immediately:
    // for screens whose "animated" flag picks one or the other.
    static void animateIf(bool animated, const AnimationOptions& options, const std::function<void()>& changes,
                          std::function<void(bool finished)> completion = {});

    // The property setters' side: inside animate(), records the change and returns true (the
    // setter returns without setting); outside, returns false. `apply` sets a value directly.
    static bool captureChange(View& view, const char* property, AnimatableValue from, AnimatableValue to,
                              std::function<void(View&, const AnimatableValue&)> apply);

    // Whether a property of view (any, when null) is moving.
    static bool isAnimating(const View& view, const char* property = nullptr);
    // The names of the animations still running, oldest first.
    static std::vector<std::string> runningAnimationNames();
    // Moves every running animation to its end now, running completions (finished true).
    static void finishAll();
    // Moves every property to where it is at the run loop's present time: for backends just
    // before drawing and for tests that read values between ticks.
    static void update();

    static double applyCurve(AnimationCurve curve, double t);
    static AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t);
};

} // namespace kw
