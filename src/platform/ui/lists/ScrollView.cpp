/*
 * A View that scrolls its content by moving its bounds origin, which is the content offset, and
 * decides for each touch whether it drags the content or goes to the view under the finger.
 * touchesBegan records the tracking touch and the content target; touchesMoved either forwards to
 * that target or, past dragThreshold, cancels it and starts a drag. Drag samples give a release
 * velocity that endDragging turns into a glide, a page snap or a bounce, all run by step() on a
 * repeating timer. Two active touches pinch-zoom the delegate's zooming view. The indicators
 * follow every change of offset, inset or size.
 */
#include "platform/ui/lists/ScrollView.h"

#include "platform/ui/core/Animation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kw {

namespace {

// Seconds on the main run loop's clock. It times the motion steps and settles, and stands in for a
// timestamp when no touch supplies one.
double clockSeconds()
{
    return std::chrono::duration<double>(RunLoop::main()->now().time_since_epoch()).count();
}

// A finger dragging the content past an edge moves it half as far.
double rubberBand(double raw, double low, double high)
{
    // With low 0, a raw offset of -40 shows at -20.
    if (raw < low)
        return low + (raw - low) / 2;
    if (raw > high)
        return high + (raw - high) / 2;
    return raw;
}

// The inverse of rubberBand: with low 0, a shown -20 becomes -40. dragTo adds each finger move in
// these unbanded terms and then bands again, so the content follows the finger at a steady half
// rate past the edge instead of being halved again on every move.
double unRubberBand(double offset, double low, double high)
{
    if (offset < low)
        return low + (offset - low) * 2;
    if (offset > high)
        return high + (offset - high) * 2;
    return offset;
}

// One motion step every 16 ms. At decelerationRate 0.998 a glide keeps about 0.998^16 ≈ 0.968 of
// its speed per step.
constexpr auto stepInterval = std::chrono::milliseconds(16);
// Fraction of its speed a gliding scroll keeps per millisecond.
constexpr double decelerationRate = 0.998;
// Below this speed (points a second) a glide is over.
constexpr double stopSpeed = 12;
// Durations in seconds for settleTo: the return from past an edge, and the snap to a page.
constexpr double bounceDuration = 0.4;
constexpr double pageSnapDuration = 0.3;
// Indicator bar width and its gap from the edges, in points.
constexpr double indicatorThickness = 3;
constexpr double indicatorMargin = 2;

} // namespace

ScrollView::ScrollView()
    : ScrollView(Rect{})
{
}

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
{
    // Content outside the bounds must not draw. Multiple touches are needed because pinch zooming
    // starts only when two touches are active.
    setClipsToBounds(true);
    setMultipleTouchEnabled(true);
}

ScrollView::~ScrollView() = default;

void ScrollView::setContentSize(Size size)
{
    // An unchanged size skips the indicator update.
    if (m_contentSize == size)
        return;
    m_contentSize = size;
    updateIndicators();
}

void ScrollView::setContentOffset(Point offset)
{
    // When captureChange takes the change, which happens inside an animation block, nothing is
    // applied here; the lambda applies each value through applyContentOffset. Otherwise the offset
    // is applied at once.
    if (Animation::captureChange(*this, "contentOffset", contentOffset(), offset,
                                 [](View& view, const AnimatableValue& value) {
                                     static_cast<ScrollView&>(view).applyContentOffset(std::get<Point>(value));
                                 }))
        return;
    applyContentOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    if (offset == contentOffset())
        return;
    // Any glide or settle is stopped so that step() does not fight the animation. The block's
    // setContentOffset is captured as an animated change.
    stopMotion();
    std::weak_ptr<View> weak = weak_from_this();
    // The completion holds only a weak pointer, so it does nothing once the view is gone.
    // Indicators fade and the delegate hears of it only when the animation finished rather than
    // being interrupted.
    Animation::animate({"scrollViewContentOffset", 0.3, 0, AnimationCurve::EaseInOut, true},
                       [this, offset] { setContentOffset(offset); },
                       [weak](bool finished) {
                           auto view = std::static_pointer_cast<ScrollView>(weak.lock());
                           if (!view || !finished)
                               return;
                           view->fadeIndicators();
                           if (auto delegate = view->lockedDelegate())
                               delegate->scrollViewDidEndScrollingAnimation(*view);
                       });
}

void ScrollView::applyContentOffset(Point offset)
{
    if (offset == contentOffset())
        return;
    // A strong reference is held so that the delegate and subclass callbacks below, which could
    // release the last owner, cannot destroy the view mid-call.
    auto keep = weak_from_this().lock();
    // The bounds origin is the content offset: subviews shift the opposite way on screen.
    setBounds(Rect{offset, bounds().size});
    contentOffsetDidChange();
    updateIndicators();
    if (auto delegate = lockedDelegate())
        delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    if (Animation::captureChange(*this, "contentInset", m_contentInset, inset,
                                 [](View& view, const AnimatableValue& value) {
                                     static_cast<ScrollView&>(view).applyContentInset(std::get<EdgeInsets>(value));
                                 }))
        return;
    applyContentInset(inset);
}

void ScrollView::applyContentInset(const EdgeInsets& inset)
{
    m_contentInset = inset;
    updateIndicators();
}

Point ScrollView::minimumContentOffset() const
{
    // Insets let the content go past its start: a top inset of 20 allows y = -20.
    return {-m_contentInset.left, -m_contentInset.top};
}

Point ScrollView::maximumContentOffset() const
{
    Point low = minimumContentOffset();
    // Example: content 1000 tall, no bottom inset, bounds 400 tall gives max y 600. Content
    // shorter than the bounds gives the minimum, so max is never below min, which std::clamp in
    // clampedOffset requires.
    return {std::max(low.x, m_contentSize.width + m_contentInset.right - bounds().width()),
            std::max(low.y, m_contentSize.height + m_contentInset.bottom - bounds().height())};
}

bool ScrollView::canScrollHorizontally() const
{
    // The 0.5 tolerance keeps rounding from making content of exactly the bounds' size scrollable.
    // The alwaysBounce flags allow dragging regardless.
    return m_alwaysBounceHorizontal
        || m_contentSize.width + m_contentInset.left + m_contentInset.right > bounds().width() + 0.5;
}

bool ScrollView::canScrollVertically() const
{
    return m_alwaysBounceVertical
        || m_contentSize.height + m_contentInset.top + m_contentInset.bottom > bounds().height() + 0.5;
}

Point ScrollView::clampedOffset(Point offset) const
{
    Point low = minimumContentOffset();
    Point high = maximumContentOffset();
    return {std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
}

bool ScrollView::isOutsideEdges() const
{
    Point offset = contentOffset();
    Point clamped = clampedOffset(offset);
    // Allows 0.01 points of float error before counting as past an edge.
    return std::abs(offset.x - clamped.x) > 0.01 || std::abs(offset.y - clamped.y) > 0.01;
}

bool ScrollView::scrollToTop()
{
    if (!m_scrollsToTop)
        return false;
    // Keeps x and scrolls only vertically. The return value says whether an animated scroll was
    // started.
    Point top{contentOffset().x, -m_contentInset.top};
    if (top == contentOffset())
        return false;
    setContentOffset(top, true);
    return true;
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    Point offset = contentOffset();
    Size size = bounds().size;
    // Per axis: a rect longer than the visible length, or one starting before it, is aligned at
    // its start; one ending past it is aligned at its end; otherwise the offset stays. Example:
    // visible 100..500 (length 400) and rect 450..550 gives 550 - 400 = 150.
    auto axis = [](double low, double high, double position, double length) {
        if (high - low > length || low < position)
            return low;
        if (high > position + length)
            return high - length;
        return position;
    };
    offset.x = axis(rect.minX(), rect.maxX(), offset.x, size.width);
    offset.y = axis(rect.minY(), rect.maxY(), offset.y, size.height);
    // Clamped so that a rect near an edge does not scroll the content past its limits.
    setContentOffset(clampedOffset(offset), animated);
}

std::shared_ptr<View> ScrollView::zoomingView()
{
    auto delegate = lockedDelegate();
    return delegate ? delegate->viewForZoomingInScrollView(*this) : nullptr;
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    auto view = zoomingView();
    if (!view)
        return;
    // Taking max(minimum, maximum) keeps clamp's bounds ordered even if the maximum is set below
    // the minimum.
    scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
    auto apply = [view, scale] {
        Size size = view->bounds().size;
        view->setTransform(AffineTransform::scale(scale, scale));
        // The view is scaled, and its centre is placed at the middle of the scaled content size.
        view->setCenter({size.width * scale / 2, size.height * scale / 2});
    };
    m_zoomScale = scale;
    Size size = view->bounds().size;
    // The content size becomes the zoomed view's scaled size, and the scale is stored before the
    // offset is clamped against it.
    setContentSize({size.width * scale, size.height * scale});
    Animation::animateIf(animated, {"scrollViewZoom", 0.3}, apply);
    // Without animation, the offset is clamped again at once, since a smaller content size can
    // leave it past the new maximum.
    if (!animated)
        setContentOffset(clampedOffset(contentOffset()));
    if (auto delegate = lockedDelegate())
        delegate->scrollViewDidZoom(*this);
}

Point ScrollView::locationOf(const Touch& touch) const
{
    // The superview's coordinates stay put while the content moves.
    return touch.locationInView(superview());
}

TouchList ScrollView::activeTouches()
{
    // Expired touches are pruned first, so the list returned holds only live touches.
    std::erase_if(m_touches, [](const std::weak_ptr<Touch>& touch) { return touch.expired(); });
    TouchList touches;
    for (const auto& touch : m_touches)
        touches.push_back(touch.lock());
    return touches;
}

bool ScrollView::isTrackingTouchIn(const TouchList& touches) const
{
    auto tracked = m_trackingTouch.lock();
    return tracked && std::find(touches.begin(), touches.end(), tracked) != touches.end();
}

bool ScrollView::liftTouches(const TouchList& touches)
{
    // Removes the lifted touches and any expired ones. While zooming it returns true, telling the
    // caller the event is used up. Zooming ends when fewer than two touches remain, and the
    // tracking touch is dropped so the remaining finger does not start a drag.
    std::erase_if(m_touches, [&](const std::weak_ptr<Touch>& weak) {
        auto touch = weak.lock();
        return !touch || std::find(touches.begin(), touches.end(), touch) != touches.end();
    });
    if (!m_zooming)
        return false;
    if (m_touches.size() < 2)
        endZooming();
    m_trackingTouch.reset();
    return true;
}

std::shared_ptr<View> ScrollView::hitTest(Point point, const Event* event)
{
    // Any hit inside, including hits on subviews, is answered with the scroll view itself so it
    // receives every touch and decides what to forward. touchesBegan finds the real content target
    // with View::hitTest.
    if (!View::hitTest(point, event))
        return nullptr;
    return shared_from_this();
}

bool ScrollView::contentWantsScroll(Point delta) const
{
    // Walks from the content target up to this view. Any enabled inner scroll view that is already
    // zooming or dragging, or that has room to move along the drag's main axis, claims the touch.
    // Example: delta (0, 30) with an inner offset y of 50 above a low of 0 has room, so it claims.
    for (View* view = m_contentTarget.get(); view && view != this; view = view->superview()) {
        auto* inner = dynamic_cast<ScrollView*>(view);
        if (!inner || !inner->m_scrollEnabled)
            continue;
        if (inner->m_zooming || inner->m_dragging)
            return true;
        Point offset = inner->contentOffset();
        Point low = inner->minimumContentOffset();
        Point high = inner->maximumContentOffset();
        if (std::abs(delta.x) >= std::abs(delta.y)) {
            // A finger moving right shows what is left of the content.
            bool room = delta.x > 0 ? offset.x > low.x + 0.5 : offset.x < high.x - 0.5;
            if (inner->canScrollHorizontally() && room)
                return true;
        } else {
            bool room = delta.y > 0 ? offset.y > low.y + 0.5 : offset.y < high.y - 0.5;
            if (inner->canScrollVertically() && room)
                return true;
        }
    }
    return false;
}

void ScrollView::forward(const TouchList& touches, const Event& event, TouchPhase phase)
{
    auto target = m_contentTarget;
    if (!target)
        return;
    // Handlers that pass a touch on send it up the tree to this view again: ignore it there.
    ++m_forwarding;
    switch (phase) {
    case TouchPhase::Began:
        target->touchesBegan(touches, event);
        break;
    case TouchPhase::Moved:
        target->touchesMoved(touches, event);
        break;
    case TouchPhase::Ended:
        target->touchesEnded(touches, event);
        break;
    case TouchPhase::Cancelled:
        target->touchesCancelled(touches, event);
        break;
    case TouchPhase::Stationary:
        break;
    }
    --m_forwarding;
}

void ScrollView::deliverContentBegan(const Event& event)
{
    // The pending flag is cleared and the timer cancelled first, so the delayed and the immediate
    // delivery cannot both happen.
    m_pendingContentBegan = false;
    m_contentDelayTimer.cancel();
    auto touch = m_trackingTouch.lock();
    if (!m_contentTarget || !touch)
        return;
    m_contentBegan = true;
    // A separate reference keeps the target for contentTouchDidBegin even if m_contentTarget is
    // cleared while the touch is handled.
    auto target = m_contentTarget;
    forward({touch}, event, TouchPhase::Began);
    contentTouchDidBegin(*target);
}

void ScrollView::cancelContentTouch(const Event* event)
{
    m_pendingContentBegan = false;
    m_contentDelayTimer.cancel();
    // The target is taken out before any callback, so a re-entrant cancel finds none.
    auto target = std::move(m_contentTarget);
    m_contentTarget = nullptr;
    bool began = m_contentBegan;
    m_contentBegan = false;
    // The content hears a cancel only if it was actually sent Began; a touch still waiting on the
    // delay just vanishes.
    if (!target || !began)
        return;
    // Lists take their highlight off first, so a row hearing of the cancel sees it gone.
    contentTouchWasCancelled(*target);
    if (auto touch = m_trackingTouch.lock()) {
        // With no event to pass on, a cancel event is built for the tracking touch, stamped with
        // the clock.
        Event cancel({touch}, event ? event->timestamp() : clockSeconds());
        ++m_forwarding;
        target->touchesCancelled({touch}, event ? *event : cancel);
        --m_forwarding;
    }
}

void ScrollView::touchesBegan(const TouchList& touches, const Event& event)
{
    // Touches coming back up from a forwarded handler are ignored.
    if (m_forwarding > 0)
        return;
    TouchList active = activeTouches();
    for (const auto& touch : touches) {
        if (std::find(active.begin(), active.end(), touch) == active.end()) {
            m_touches.push_back(touch);
            active.push_back(touch);
        }
    }
    // A second finger starts a zoom only when a zooming view exists and the scale range is
    // non-empty. Otherwise it is forwarded to content that is already being touched, unless a drag
    // owns the touch.
    if (active.size() >= 2) {
        if (m_zooming)
            return;
        auto view = zoomingView();
        if (view && m_maximumZoomScale > m_minimumZoomScale) {
            cancelContentTouch(&event);
            beginZooming(event);
        } else if (m_contentBegan && !m_dragging) {
            forward(touches, event, TouchPhase::Began);
        }
        return;
    }

    // With one active touch it becomes the tracking touch, and the per-touch flags are reset.
    auto touch = active.front();
    m_trackingTouch = touch;
    m_ignoringTouch = false;
    m_dragging = false;
    // A finger landing on moving content stops it; it does not tap what is under it.
    bool wasMoving = m_motion != Motion::None || Animation::isAnimating(*this, "contentOffset");
    if (m_motion != Motion::None) {
        bool wasDecelerating = m_decelerating;
        stopMotion();
        m_decelerating = false;
        if (wasDecelerating) {
            if (auto delegate = lockedDelegate())
                delegate->scrollViewDidEndDecelerating(*this);
        }
    }
    m_touchStart = m_lastLocation = locationOf(*touch);
    // The sample list starts at the touch point, with the touch's timestamp.
    m_samples = {{touch->timestamp(), m_lastLocation}};

    m_contentTarget = nullptr;
    m_contentBegan = false;
    // No hit test runs on moving content, so a finger that stops the content taps nothing.
    if (!wasMoving) {
        auto hit = View::hitTest(touch->locationInView(this), &event);
        if (hit.get() != this)
            m_contentTarget = hit;
    }
    if (!m_contentTarget)
        return;
    if (m_contentTouchDelay > 0) {
        m_pendingContentBegan = true;
        // The delay is in seconds: 0.15 becomes a 150 ms timer. A drag that starts first cancels
        // it through cancelContentTouch.
        m_contentDelayTimer.start(std::chrono::milliseconds(int(m_contentTouchDelay * 1000)), [this] {
            if (auto tracked = m_trackingTouch.lock())
                deliverContentBegan(Event({tracked}, tracked->timestamp()));
        });
    } else {
        deliverContentBegan(event);
    }
}

void ScrollView::touchesMoved(const TouchList& touches, const Event& event)
{
    if (m_forwarding > 0)
        return;
    // During a pinch, every move re-zooms, and the tracking touch no longer counts.
    if (m_zooming) {
        zoomTo(event);
        return;
    }
    auto tracked = m_trackingTouch.lock();
    // Moves of other fingers go to content already touched, unless a drag owns the touch.
    if (!isTrackingTouchIn(touches)) {
        if (m_contentBegan && !m_dragging)
            forward(touches, event, TouchPhase::Moved);
        return;
    }
    Point location = locationOf(*tracked);
    if (!m_dragging) {
        Point delta = location - m_touchStart;
        // A drag needs scrolling enabled, a touch not already given up, a move longer than
        // dragThreshold from the start, and room on some axis.
        if (m_scrollEnabled && !m_ignoringTouch && std::hypot(delta.x, delta.y) > dragThreshold
            && (canScrollHorizontally() || canScrollVertically())) {
            if (contentWantsScroll(delta) || (m_contentTarget && !touchShouldBeginScrolling(*m_contentTarget))) {
                // A scroll view inside takes this one.
                m_ignoringTouch = true;
                if (m_pendingContentBegan)
                    deliverContentBegan(event);
            } else {
                cancelContentTouch(&event);
                beginDragging(location);
                return;
            }
        }
        if (m_contentBegan) {
            auto target = m_contentTarget;
            forward(touches, event, TouchPhase::Moved);
            if (target)
                contentTouchDidMove(*target, *tracked);
        }
        return;
    }
    // Once dragging, every move of the tracking touch moves the content.
    dragTo(location, tracked->timestamp());
}

void ScrollView::touchesEnded(const TouchList& touches, const Event& event)
{
    if (m_forwarding > 0)
        return;
    // While zooming, lifting a finger only updates the pinch.
    if (liftTouches(touches))
        return;
    if (!isTrackingTouchIn(touches)) {
        if (m_contentBegan && !m_dragging)
            forward(touches, event, TouchPhase::Ended);
        return;
    }
    auto touch = m_trackingTouch.lock();
    if (m_dragging) {
        // A final sample at the release time lets endDragging tell whether the finger held still
        // before lifting.
        m_samples.push_back({touch->timestamp(), locationOf(*touch)});
        m_trackingTouch.reset();
        endDragging(touch->timestamp());
        return;
    }
    // A tap shorter than the content delay still reaches the content, as Began followed by Ended.
    if (m_pendingContentBegan)
        deliverContentBegan(event);
    auto target = m_contentTarget;
    if (m_contentBegan && target) {
        forward(touches, event, TouchPhase::Ended);
        // State is cleared before contentTouchDidEnd runs, so a subclass acting on the end sees no
        // touch in progress.
        m_contentBegan = false;
        m_contentTarget = nullptr;
        m_trackingTouch.reset();
        contentTouchDidEnd(*target);
    }
    m_contentTarget = nullptr;
    m_contentBegan = false;
    m_trackingTouch.reset();
    // Content stopped by the finger where it should not rest goes back.
    if (isOutsideEdges() && m_motion == Motion::None)
        settleTo(clampedOffset(contentOffset()), bounceDuration);
}

void ScrollView::touchesCancelled(const TouchList& touches, const Event& event)
{
    if (m_forwarding > 0)
        return;
    if (liftTouches(touches))
        return;
    if (!isTrackingTouchIn(touches))
        return;
    cancelContentTouch(&event);
    auto touch = m_trackingTouch.lock();
    m_trackingTouch.reset();
    if (m_dragging) {
        // A cancelled drag has no velocity, so endDragging can only bounce back or stop, never
        // glide.
        m_samples.clear();
        endDragging(touch->timestamp());
    } else if (isOutsideEdges() && m_motion == Motion::None) {
        settleTo(clampedOffset(contentOffset()), bounceDuration);
    }
}

void ScrollView::beginDragging(Point location)
{
    m_dragging = true;
    m_lastLocation = location;
    auto tracked = m_trackingTouch.lock();
    double now = tracked ? tracked->timestamp() : clockSeconds();
    // The samples restart at the point where the drag began, so movement before the threshold does
    // not count toward the release velocity.
    m_samples = {{now, location}};
    if (auto delegate = lockedDelegate())
        delegate->scrollViewWillBeginDragging(*this);
    showIndicators();
}

void ScrollView::dragTo(Point location, double time)
{
    Point delta = location - m_lastLocation;
    m_lastLocation = location;
    m_samples.push_back({time, location});
    // Keeps samples from the last 0.15 s, but always at least two.
    while (m_samples.size() > 2 && time - m_samples.front().time > 0.15)
        m_samples.erase(m_samples.begin());

    Point offset = contentOffset();
    Point low = minimumContentOffset();
    Point high = maximumContentOffset();
    // Follow the finger in the offset it would have without the rubber band, then apply it.
    if (canScrollHorizontally()) {
        // The offset moves against the finger: a finger moving down by 10 lowers y by 10, showing
        // content above.
        double raw = unRubberBand(offset.x, low.x, high.x) - delta.x;
        offset.x = m_bounces ? rubberBand(raw, low.x, high.x) : std::clamp(raw, low.x, high.x);
    }
    if (canScrollVertically()) {
        double raw = unRubberBand(offset.y, low.y, high.y) - delta.y;
        offset.y = m_bounces ? rubberBand(raw, low.y, high.y) : std::clamp(raw, low.y, high.y);
    }
    applyContentOffset(offset);
}

void ScrollView::endDragging(double time)
{
    m_dragging = false;
    // The finger's speed over its last moves; none when it held still before lifting.
    Point velocity;
    if (m_samples.size() >= 2) {
        const Sample& last = m_samples.back();
        const Sample* first = &m_samples.front();
        for (const auto& sample : m_samples) {
            // first is the oldest sample within 0.1 s of the last one.
            if (last.time - sample.time <= 0.1) {
                first = &sample;
                break;
            }
        }
        if (first != &last && last.time > first->time) {
            // A sample at the release time repeats the last move's place: measure up to that move.
            const Sample* end = &last;
            // end is the earliest of the trailing samples at the last location. If more than 0.1 s
            // passed from it to the release, the finger held still and the velocity stays zero.
            for (auto it = m_samples.rbegin(); it != m_samples.rend(); ++it) {
                if (it->location != last.location)
                    break;
                end = &*it;
            }
            bool heldStill = time - end->time > 0.1;
            if (!heldStill && end->time > first->time)
                velocity = (first->location - end->location) * (1 / (end->time - first->time));
        }
    }
    if (!canScrollHorizontally())
        velocity.x = 0;
    if (!canScrollVertically())
        velocity.y = 0;
    m_samples.clear();

    auto delegate = lockedDelegate();
    Point offset = contentOffset();
    // The delegate hears that the drag ended with deceleration to follow, then that deceleration
    // begins. m_decelerating makes finishMotion send the matching end.
    auto beginDecelerating = [this, &delegate] {
        if (delegate)
            delegate->scrollViewDidEndDragging(*this, true);
        m_decelerating = true;
        if (delegate)
            delegate->scrollViewWillBeginDecelerating(*this);
    };

    if (m_pagingEnabled) {
        Size page = bounds().size;
        Point target = offset;
        // Beyond ±200 points a second the snap goes to the next page in the direction of travel.
        // Example: offset 450 with page 400 is index 1.125; a speed of 300 gives ceil 2, so 800; a
        // speed of 0 rounds to page 1, so 400.
        auto snap = [](double position, double pageLength, double speed) {
            if (pageLength <= 0)
                return position;
            double index = position / pageLength;
            if (speed > 200)
                index = std::ceil(index);
            else if (speed < -200)
                index = std::floor(index);
            else
                index = std::round(index);
            return index * pageLength;
        };
        target.x = snap(offset.x, page.width, velocity.x);
        target.y = snap(offset.y, page.height, velocity.y);
        beginDecelerating();
        settleTo(clampedOffset(target), pageSnapDuration);
        return;
    }
    // Content released past an edge always bounces back, whatever the velocity.
    if (isOutsideEdges()) {
        beginDecelerating();
        settleTo(clampedOffset(offset), bounceDuration);
        return;
    }
    // A glide needs more than 48 points a second, four times the stop speed.
    if (std::hypot(velocity.x, velocity.y) > stopSpeed * 4) {
        beginDecelerating();
        m_velocity = velocity;
        startMotion(Motion::Decelerating);
        return;
    }
    if (delegate)
        delegate->scrollViewDidEndDragging(*this, false);
    fadeIndicators();
}

void ScrollView::startMotion(Motion motion)
{
    m_motion = motion;
    // Resetting the step time makes the first step's dt the timer interval, not the time since the
    // last motion.
    m_lastStepTime = clockSeconds();
    m_stepTimer.start(stepInterval, [this] { step(); });
}

void ScrollView::stopMotion()
{
    m_motion = Motion::None;
    m_stepTimer.cancel();
}

void ScrollView::settleTo(Point target, double duration)
{
    m_settleFrom = contentOffset();
    m_settleTarget = target;
    m_settleStart = clockSeconds();
    m_settleDuration = duration;
    // A settle with no distance to cover finishes at once, so the decelerating callbacks still
    // fire.
    if (m_settleFrom == target) {
        m_motion = Motion::SettlingTo;
        finishMotion();
        return;
    }
    startMotion(Motion::SettlingTo);
}

void ScrollView::step()
{
    // A strong reference is held so the delegate's scroll callbacks cannot destroy the view
    // mid-step.
    auto keep = weak_from_this().lock();
    double now = clockSeconds();
    // dt is clamped to 0..0.1 s, so a late timer cannot make the content jump.
    double dt = std::clamp(now - m_lastStepTime, 0.0, 0.1);
    m_lastStepTime = now;

    if (m_motion == Motion::SettlingTo) {
        double t = m_settleDuration > 0 ? std::clamp((now - m_settleStart) / m_settleDuration, 0.0, 1.0) : 1;
        // Cubic ease-out: halfway through the time, t 0.5 gives 0.875 of the distance.
        double eased = 1 - std::pow(1 - t, 3);
        applyContentOffset(m_settleFrom + (m_settleTarget - m_settleFrom) * eased);
        if (t >= 1) {
            finishMotion();
            return;
        }
    } else if (m_motion == Motion::Decelerating) {
        Point offset = contentOffset() + m_velocity * dt;
        // The speed decays per elapsed millisecond, independent of the timer's rate.
        m_velocity = m_velocity * std::pow(decelerationRate, dt * 1000);
        Point low = minimumContentOffset();
        Point high = maximumContentOffset();
        bool outside = false;
        auto edge = [&](double& position, double& speed, double lowEdge, double highEdge) {
            if (position >= lowEdge && position <= highEdge)
                return;
            if (!m_bounces) {
                position = std::clamp(position, lowEdge, highEdge);
                speed = 0;
                return;
            }
            // Past the edge the content brakes hard, then bounces back.
            outside = true;
            // Past an edge the speed also drops to 0.7 every sixtieth of a second. The motion
            // stops at 96 points a second instead of 12, then settles back within the edge.
            speed *= std::pow(0.7, dt * 60);
        };
        edge(offset.x, m_velocity.x, low.x, high.x);
        edge(offset.y, m_velocity.y, low.y, high.y);
        applyContentOffset(offset);
        if (std::hypot(m_velocity.x, m_velocity.y) < (outside ? stopSpeed * 8 : stopSpeed)) {
            if (outside)
                settleTo(clampedOffset(offset), bounceDuration);
            else
                finishMotion();
            return;
        }
    } else {
        // With no motion in progress the timer is not re-armed.
        return;
    }
    // Each step re-arms the timer for the next one.
    m_stepTimer.start(stepInterval, [this] { step(); });
}

void ScrollView::finishMotion()
{
    stopMotion();
    bool wasDecelerating = m_decelerating;
    m_decelerating = false;
    fadeIndicators();
    // Only a motion begun by a drag reports the end of deceleration; a settle after a plain touch
    // does not.
    if (wasDecelerating) {
        if (auto delegate = lockedDelegate())
            delegate->scrollViewDidEndDecelerating(*this);
    }
}

void ScrollView::beginZooming(const Event& event)
{
    TouchList active = activeTouches();
    if (active.size() < 2)
        return;
    // A drag in progress ends, without deceleration, when the second finger lands.
    if (m_dragging) {
        m_dragging = false;
        if (auto delegate = lockedDelegate())
            delegate->scrollViewDidEndDragging(*this, false);
    }
    stopMotion();
    m_zooming = true;
    m_trackingTouch.reset();
    Point first = locationOf(*active[0]);
    Point second = locationOf(*active[1]);
    // At least 1 point, so zoomTo never divides by zero.
    m_zoomStartDistance = std::max(1.0, first.distanceTo(second));
    m_zoomStartScale = m_zoomScale;
    Point middle = (active[0]->locationInView(this) + active[1]->locationInView(this)) * 0.5;
    // The fingers' midpoint divided by the current scale: the unscaled content point to keep under
    // the fingers.
    m_zoomAnchor = middle * (1 / m_zoomScale);
    (void)event;
}

void ScrollView::zoomTo(const Event&)
{
    TouchList active = activeTouches();
    if (active.size() < 2)
        return;
    Point first = locationOf(*active[0]);
    Point second = locationOf(*active[1]);
    // The scale follows the finger spread: fingers 100 points apart at scale 1 that spread to 150
    // give 1.5, before setZoomScale clamps it.
    double scale = m_zoomStartScale * first.distanceTo(second) / m_zoomStartDistance;
    // Where the fingers' midpoint is within the visible area, to keep the anchor under it.
    Point middle = (active[0]->locationInView(this) + active[1]->locationInView(this)) * 0.5;
    Point visible = middle - contentOffset();
    setZoomScale(scale);
    // Uses the clamped m_zoomScale, so the anchor stays under the fingers' midpoint even at a
    // scale limit.
    setContentOffset(clampedOffset(m_zoomAnchor * m_zoomScale - visible));
}

void ScrollView::endZooming()
{
    m_zooming = false;
    auto view = zoomingView();
    if (auto delegate = lockedDelegate())
        delegate->scrollViewDidEndZooming(*this, view.get(), m_zoomScale);
}

void ScrollView::showIndicators()
{
    // The bars are created on the first drag. Until then updateIndicators returns at once.
    auto makeIndicator = [this] {
        auto indicator = std::make_shared<View>();
        indicator->setBackgroundColour(Colour::white(0.15, 0.55));
        indicator->setCornerRadius(indicatorThickness / 2);
        indicator->setUserInteractionEnabled(false);
        indicator->setOpaque(false);
        indicator->setAlpha(0);
        addSubview(indicator);
        return indicator;
    };
    if (!m_verticalIndicator)
        m_verticalIndicator = makeIndicator();
    if (!m_horizontalIndicator)
        m_horizontalIndicator = makeIndicator();
    // Brought to the front so content added later does not cover them.
    bringSubviewToFront(*m_verticalIndicator);
    bringSubviewToFront(*m_horizontalIndicator);
    updateIndicators();
    auto vertical = m_verticalIndicator;
    auto horizontal = m_horizontalIndicator;
    bool showVertical = m_showsVerticalIndicator && canScrollVertically();
    // The horizontal bar needs content actually wider than the bounds; alwaysBounceHorizontal
    // alone does not show it.
    bool showHorizontal = m_showsHorizontalIndicator && canScrollHorizontally()
        && m_contentSize.width > bounds().width() + 0.5;
    Animation::animate({"scrollIndicatorsShow", 0.05, 0, AnimationCurve::Linear, true},
                       [&] {
                           vertical->setAlpha(showVertical ? 1 : 0);
                           horizontal->setAlpha(showHorizontal ? 1 : 0);
                       });
}

void ScrollView::fadeIndicators()
{
    // Skipped while a finger drags or the content still moves. The step that finishes motion fades
    // them instead.
    if (!m_verticalIndicator || m_dragging || m_motion != Motion::None)
        return;
    auto vertical = m_verticalIndicator;
    auto horizontal = m_horizontalIndicator;
    Animation::animate({"scrollIndicatorsFade", 0.3, 0.3, AnimationCurve::EaseOut, true}, [&] {
        vertical->setAlpha(0);
        horizontal->setAlpha(0);
    });
}

void ScrollView::updateIndicators()
{
    if (!m_verticalIndicator)
        return;
    Rect visible = bounds();
    Point offset = visible.origin;
    Point low = minimumContentOffset();
    Point high = maximumContentOffset();
    // One axis: the bar's start and length along a track, shrinking when pulled past an edge.
    auto bar = [](double position, double lowEdge, double highEdge, double track, double content) {
        // Example: a 400-point track over 1600 points of content gives a 100-point bar; pulled 30
        // past an edge it shrinks to 70, never below 8. Halfway through the range, it starts at
        // (400 - 100) × 0.5 = 150.
        double length = content > 0 ? track * track / content : track;
        length = std::clamp(length, 20.0, track);
        double overshoot = position < lowEdge ? lowEdge - position : position > highEdge ? position - highEdge : 0;
        length = std::max(8.0, length - overshoot);
        double progress = highEdge > lowEdge ? std::clamp((position - lowEdge) / (highEdge - lowEdge), 0.0, 1.0) : 0;
        return std::pair{(track - length) * progress, length};
    };
    // The track lies between the insets, inside the margins.
    double trackHeight = visible.height() - m_contentInset.top - m_contentInset.bottom - 2 * indicatorMargin;
    auto [y, height] = bar(offset.y, low.y, high.y, trackHeight,
                           m_contentSize.height + m_contentInset.top + m_contentInset.bottom);
    // Frames are in bounds coordinates, so the offset is added to keep the bars fixed on screen.
    m_verticalIndicator->setFrame({offset.x + visible.width() - indicatorThickness - indicatorMargin,
                                   offset.y + m_contentInset.top + indicatorMargin + y, indicatorThickness, height});
    // The horizontal track stops short of the corner where the vertical bar runs.
    double trackWidth = visible.width() - 3 * indicatorMargin - indicatorThickness;
    auto [x, width] = bar(offset.x, low.x, high.x, trackWidth, m_contentSize.width);
    m_horizontalIndicator->setFrame({offset.x + indicatorMargin + x,
                                     offset.y + visible.height() - indicatorThickness - indicatorMargin, width,
                                     indicatorThickness});
}

void ScrollView::layoutSubviews()
{
    // A layout pass can change the bounds or the content, so the bars are placed again.
    updateIndicators();
}

void ScrollView::boundsSizeDidChange(Size oldSize)
{
    // A new bounds size changes the maximum offset and the track lengths, so the bars are placed
    // again.
    View::boundsSizeDidChange(oldSize);
    updateIndicators();
}

} // namespace kw
