/*
 * Runs view property animations from one shared animator. animate() pushes a group onto a
 * recording stack while its changes block runs, so each setter's captureChange() call records a
 * Change tied to that group instead of setting the value. A ticker on the main run loop calls
 * step(), which works out each change's progress from its group's start, duration and curve,
 * applies the blended value with the applying flag set so the setter passes straight through, and
 * drops changes that have arrived. A group counts its live changes and hands out its completion
 * when that count reaches zero. Completions run only after the change list has been rebuilt.
 */
#include "platform/ui/core/Animation.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/View.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace kw {

namespace {

constexpr RunLoop::Duration tickInterval{10};

// One animate() call. start is the present time plus the delay; active counts its changes still
// moving; finished turns false once another animation takes one of them over, and is what the
// completion receives.
struct Group {
    AnimationOptions options;
    RunLoop::TimePoint start;
    std::function<void(bool)> completion;
    int active = 0;
    bool finished = true;
};

// key matches a view by address; lookups also require the weak view to be alive, since a dead
// view's address may be reused by a new one.
struct Change {
    std::weak_ptr<View> view;
    const View* key = nullptr;
    std::string property;
    AnimatableValue from;
    AnimatableValue to;
    std::function<void(View&, const AnimatableValue&)> apply;
    std::shared_ptr<Group> group;
};

struct Animator {
    std::vector<Change> changes;
    // One group per nested animate() call still inside its changes block; captured changes join
    // the innermost, at the back.
    std::vector<std::shared_ptr<Group>> recording;
    Timer ticker;
    // The loop the ticker was started on: a test that installs a new platform gets a new loop,
    // and a tick pending on the old one would never come.
    std::weak_ptr<RunLoop> tickerLoop;
    // Set while a value is applied through apply, so the setter's own captureChange() call returns
    // false and the setter sets the value directly instead of recording it again.
    bool applying = false;
};

Animator& animator()
{
    // Lives as long as the process: animations may still be stepping while statics are torn down.
    static auto* a = new Animator;
    return *a;
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

struct Decomposed {
    double angle, sx, sy, tx, ty;
};

// Splits the matrix into rotation, x scale, signed y scale (the determinant over sx, so a
// reflection gives a negative sy) and translation. When the x column is zero, sy is the length of
// the y column. The identity gives angle 0 and both scales 1.
Decomposed decompose(const AffineTransform& m)
{
    double sx = std::hypot(m.a, m.b);
    double angle = std::atan2(m.b, m.a);
    double sy = sx != 0 ? (m.a * m.d - m.b * m.c) / sx : std::hypot(m.c, m.d);
    return {angle, sx, sy, m.tx, m.ty};
}

// Undoes decompose: rotation times scale. Angle π/2 with both scales 1 gives {0, 1, -1, 0}.
AffineTransform compose(const Decomposed& d)
{
    double c = std::cos(d.angle);
    double s = std::sin(d.angle);
    return {d.sx * c, d.sx * s, -d.sy * s, d.sy * c, d.tx, d.ty};
}

void scheduleTick();

// The completion is moved out and cleared so it can run only once; the caller runs it later with
// the group's finished flag.
void finishGroup(const std::shared_ptr<Group>& group, std::vector<std::pair<std::function<void(bool)>, bool>>& completions)
{
    if (group->completion)
        completions.emplace_back(std::move(group->completion), group->finished);
    group->completion = nullptr;
}

// With toEnd, every change is taken straight to t = 1, whatever time it is.
void step(bool toEnd)
{
    auto& a = animator();
    auto now = RunLoop::main()->now();
    std::vector<std::pair<std::function<void(bool)>, bool>> completions;
    // Applying a value may start or replace animations (a layout inside a setter): work on a copy
    // and merge what is still running.
    auto changes = std::move(a.changes);
    a.changes.clear();
    std::vector<Change> running;
    for (auto& change : changes) {
        auto view = change.view.lock();
        auto& group = *change.group;
        double t = 1;
        if (!toEnd) {
            double duration = group.options.duration;
            double elapsed = std::chrono::duration<double>(now - group.start).count();
            // The group's delay has not passed yet, so the change waits untouched.
            if (elapsed < 0) {
                running.push_back(std::move(change));
                continue;
            }
            // With duration 0.2 and 0.05 seconds elapsed, t is 0.25 before the curve; a zero
            // duration goes straight to the end.
            t = duration > 0 ? std::min(1.0, elapsed / duration) : 1;
        }
        if (view) {
            a.applying = true;
            change.apply(*view, Animation::interpolate(change.from, change.to, Animation::applyCurve(group.options.curve, t)));
            a.applying = false;
        }
        // A change whose view is gone counts as arrived, so its group can still complete.
        if (t >= 1 || !view) {
            if (--group.active == 0)
                finishGroup(change.group, completions);
        } else {
            running.push_back(std::move(change));
        }
    }
    // What is left in a.changes was recorded by setters during apply; it goes after the survivors,
    // so older changes stay first.
    for (auto& change : a.changes)
        running.push_back(std::move(change));
    a.changes = std::move(running);
    // Run only once a.changes is whole again, so a completion that starts a new animation finds a
    // consistent list.
    for (auto& [completion, finished] : completions)
        completion(finished);
    if (!a.changes.empty())
        scheduleTick();
}

void scheduleTick()
{
    auto& a = animator();
    auto loop = RunLoop::main();
    // A ticker already running on the present main loop is kept; one left on a replaced loop is
    // started again on the new one.
    if (a.ticker.isActive() && a.tickerLoop.lock() == loop)
        return;
    a.tickerLoop = loop;
    a.ticker.start(tickInterval, [] { step(false); });
}

} // namespace

// t is clamped to 0…1 first. EaseOut at 0.5 gives 0.75; EaseInOut at 0.25 gives 0.0625 × 2.5 =
// 0.15625.
double Animation::applyCurve(AnimationCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case AnimationCurve::Linear:
        return t;
    case AnimationCurve::EaseIn:
        return t * t;
    case AnimationCurve::EaseOut:
        return 1 - (1 - t) * (1 - t);
    case AnimationCurve::EaseInOut:
        return t * t * (3 - 2 * t);
    }
    return t;
}

AnimatableValue Animation::interpolate(const AnimatableValue& from, const AnimatableValue& to, double t)
{
    // Values of different kinds (a double and a Rect) cannot be blended, so the target is used; at
    // t ≥ 1 the exact target is returned rather than a blended value.
    if (from.index() != to.index() || t >= 1)
        return to;
    return std::visit(
        [&](const auto& start) -> AnimatableValue {
            using T = std::decay_t<decltype(start)>;
            const T& end = std::get<T>(to);
            if constexpr (std::is_same_v<T, double>) {
                return lerp(start, end, t);
            } else if constexpr (std::is_same_v<T, Point>) {
                return Point{lerp(start.x, end.x, t), lerp(start.y, end.y, t)};
            } else if constexpr (std::is_same_v<T, Rect>) {
                return Rect{lerp(start.x(), end.x(), t), lerp(start.y(), end.y(), t), lerp(start.width(), end.width(), t),
                            lerp(start.height(), end.height(), t)};
            } else if constexpr (std::is_same_v<T, EdgeInsets>) {
                return EdgeInsets{lerp(start.top, end.top, t), lerp(start.left, end.left, t), lerp(start.bottom, end.bottom, t),
                                  lerp(start.right, end.right, t)};
            } else if constexpr (std::is_same_v<T, Colour>) {
                return start.mixed(end, t);
            } else {
                // Turn, scale and shift separately, so a half turn passes through a quarter turn
                // rather than shrinking to nothing.
                auto d0 = decompose(start);
                auto d1 = decompose(end);
                return compose({lerp(d0.angle, d1.angle, t), lerp(d0.sx, d1.sx, t), lerp(d0.sy, d1.sy, t),
                                lerp(d0.tx, d1.tx, t), lerp(d0.ty, d1.ty, t)});
            }
        },
        from);
}

// A negative delay counts as none.
void Animation::animate(const AnimationOptions& options, const std::function<void()>& changes,
                        std::function<void(bool)> completion)
{
    auto& a = animator();
    auto group = std::make_shared<Group>();
    group->options = options;
    group->start = RunLoop::main()->now() + std::chrono::duration_cast<RunLoop::Duration>(
                       std::chrono::duration<double>(std::max(0.0, options.delay)));
    group->completion = std::move(completion);
    // Setters called inside changes() find this group at the back of the stack and join it.
    a.recording.push_back(group);
    changes();
    a.recording.pop_back();
    // Nothing was captured: the completion still waits out the delay and duration, then receives
    // true.
    if (group->active == 0) {
        if (group->completion) {
            auto wait = std::chrono::duration_cast<RunLoop::Duration>(
                std::chrono::duration<double>(std::max(0.0, options.delay) + std::max(0.0, options.duration)));
            RunLoop::main()->scheduleTimer(wait, [completion = std::move(group->completion)] { completion(true); });
        }
        return;
    }
    scheduleTick();
}

void Animation::animateIf(bool animated, const AnimationOptions& options, const std::function<void()>& changes,
                          std::function<void(bool)> completion)
{
    if (animated) {
        animate(options, changes, std::move(completion));
        return;
    }
    changes();
    if (completion)
        completion(true);
}

bool Animation::captureChange(View& view, const char* property, AnimatableValue from, AnimatableValue to,
                              std::function<void(View&, const AnimatableValue&)> apply)
{
    auto& a = animator();
    // The call comes from a value being applied (by step or below), so the setter must set it
    // directly.
    if (a.applying)
        return false;
    auto self = view.weak_from_this();
    auto group = a.recording.empty() ? nullptr : a.recording.back();
    auto existing = std::find_if(a.changes.begin(), a.changes.end(),
                                 [&](const Change& c) { return c.key == &view && c.property == property && !c.view.expired(); });
    // Set outright when there is no enclosing animate(), the view is not held by a shared_ptr, or
    // the duration is zero. A change already moving this property is dropped; if it was its
    // group's last, that completion gets false. It is posted, so it runs only after the setter
    // returns.
    if (!group || self.expired() || group->options.duration <= 0) {
        // Set outright: an animation still moving the property would otherwise pull it back.
        if (existing != a.changes.end()) {
            auto old = existing->group;
            old->finished = false;
            a.changes.erase(existing);
            if (--old->active == 0 && old->completion)
                RunLoop::main()->post([completion = std::move(old->completion)] { completion(false); });
        }
        return false;
    }
    if (existing != a.changes.end()) {
        // The same block setting the property twice keeps the first start and takes the later
        // target.
        if (existing->group == group) {
            existing->to = std::move(to);
            return true;
        }
        // Without beginFromCurrentState the new animation starts at the old one's target, and
        // apply below jumps the property there; with it, from stays the value the setter passed.
        if (!group->options.beginFromCurrentState)
            from = existing->to;
        auto old = existing->group;
        old->finished = false;
        a.changes.erase(existing);
        if (--old->active == 0 && old->completion)
            RunLoop::main()->post([completion = std::move(old->completion)] { completion(false); });
    }
    ++group->active;
    // Start where it stands: a change beginning from the old animation's end jumps there now.
    a.applying = true;
    apply(view, from);
    a.applying = false;
    a.changes.push_back({self, &view, property, std::move(from), std::move(to), std::move(apply), group});
    return true;
}

// A null property matches any property of the view.
bool Animation::isAnimating(const View& view, const char* property)
{
    auto& a = animator();
    return std::any_of(a.changes.begin(), a.changes.end(), [&](const Change& c) {
        return c.key == &view && !c.view.expired() && (!property || c.property == property);
    });
}

// Groups sharing a name appear once, in the order their changes first appear in the list.
std::vector<std::string> Animation::runningAnimationNames()
{
    std::vector<std::string> names;
    for (const auto& change : animator().changes) {
        if (std::find(names.begin(), names.end(), change.group->options.name) == names.end())
            names.push_back(change.group->options.name);
    }
    return names;
}

// Setters run while values are applied may record new changes, so the ticker is cancelled only if
// nothing is left.
void Animation::finishAll()
{
    step(true);
    if (animator().changes.empty())
        animator().ticker.cancel();
}

// Nothing to step means no work and no new tick.
void Animation::update()
{
    if (!animator().changes.empty())
        step(false);
}

} // namespace kw
