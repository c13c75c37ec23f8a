#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/View.h"

#include <memory>
#include <vector>

namespace kw {

class ScrollView;

// What a scroll view tells the screen that owns it. Every method is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;

    // The content offset changed, by a finger, deceleration, an animation or a setter.
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // The finger lifted; willDecelerate when the content keeps moving (a fling, a bounce back or
    // a page snap), which ends with scrollViewDidEndDecelerating.
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    // An animated setContentOffset or scrollRectToVisible arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
    // Zooming: the view that scales (none disables zooming), and each change of scale.
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) { }
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) { }
};

// A view larger inside than out: its subviews are the content, contentSize big, and the bounds'
// origin (the content offset) says which part shows. A finger drags the content, past the edges
// at half speed; lifted, the content bounces back or glides on and slows down on the run loop's
// clock, or snaps to a page. Two fingers zoom the delegate's zooming view.
//
// Touches that land on the content go to the content's views as well (at once, or after
// contentTouchDelay() for lists that highlight a row only once it is clearly not a scroll): once
// the finger has moved more than a few points the scroll view takes the touch over and the
// content's views get touchesCancelled.
class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    // How far a finger may move before the touch is a scroll rather than a tap.
    static constexpr double dragThreshold = 10;

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    // Animates as "contentOffset" inside an Animation::animate() block.
    void setContentOffset(Point offset);
    // Animated: moves there over 0.3 s and then tells scrollViewDidEndScrollingAnimation.
    void setContentOffset(Point offset, bool animated);
    // Extra room around the content; animates as "contentInset".
    const EdgeInsets& contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& inset);
    // The offsets the content rests between.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    std::weak_ptr<ScrollViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce) { m_alwaysBounceVertical = bounce; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce) { m_alwaysBounceHorizontal = bounce; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool scrolls) { m_scrollsToTop = scrolls; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalIndicator = shows; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalIndicator = shows; }
    // Seconds a touch waits before the content's views hear of it (0: at once).
    double contentTouchDelay() const { return m_contentTouchDelay; }
    void setContentTouchDelay(double seconds) { m_contentTouchDelay = seconds; }

    // The status bar was tapped: back to the top, animated, when scrollsToTop. True if it moved.
    bool scrollToTop();
    // Scrolls just enough for `rect` (content coordinates) to show.
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isTracking() const { return !m_trackingTouch.expired(); }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool isZooming() const { return m_zooming; }

    double minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(double scale) { m_minimumZoomScale = scale; }
    double maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(double scale) { m_maximumZoomScale = scale; }
    double zoomScale() const { return m_zoomScale; }
    // Clamped to the limits; scales the delegate's zooming view about the content's top left.
    void setZoomScale(double scale, bool animated = false);

    // The scroll indicators, for tests and for screens that hide them at once.
    const std::shared_ptr<View>& verticalScrollIndicator() const { return m_verticalIndicator; }
    const std::shared_ptr<View>& horizontalScrollIndicator() const { return m_horizontalIndicator; }

    // Every touch that lands in the scroll view comes here first; see the class comment.
    std::shared_ptr<View> hitTest(Point point, const Event* event = nullptr) override;
    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;

protected:
    // Hooks for lists. The content's view under the finger was told the touch began.
    virtual void contentTouchDidBegin(View&) { }
    // The scroll view took the touch over (or it was cancelled) before it ended.
    virtual void contentTouchWasCancelled(View&) { }
    // The finger moved without (yet) scrolling.
    virtual void contentTouchDidMove(View&, const Touch&) { }
    // The touch ended without scrolling: a tap on the content's view.
    virtual void contentTouchDidEnd(View&) { }
    // Whether a finger that moves on from `view` scrolls; false leaves the touch to the content
    // (a row's reorder grip drags the row).
    virtual bool touchShouldBeginScrolling(View&) { return true; }
    // The offset changed (before the delegate hears): lists place their rows here.
    virtual void contentOffsetDidChange() { }

    // The finger this view follows, while one is down.
    std::shared_ptr<Touch> trackingTouch() const { return m_trackingTouch.lock(); }

    void layoutSubviews() override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    struct Sample {
        double time;
        Point location;
    };
    enum class Motion {
        None,
        Decelerating,
        SettlingTo,
    };

    void applyContentOffset(Point offset);
    void applyContentInset(const EdgeInsets& inset);
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    Point clampedOffset(Point offset) const;
    bool isOutsideEdges() const;
    std::shared_ptr<ScrollViewDelegate> lockedDelegate() const { return m_delegate.lock(); }
    std::shared_ptr<View> zoomingView();
    Point locationOf(const Touch& touch) const;
    // The fingers down on this view, oldest first.
    TouchList activeTouches();
    bool isTrackingTouchIn(const TouchList& touches) const;
    // Forgets the fingers that lifted or were cancelled. True when they belonged to a pinch,
    // which ends once fewer than two fingers are left; nothing more is to be done with them.
    bool liftTouches(const TouchList& touches);
    // The innermost scroll view under the content target that would move along `delta` itself.
    bool contentWantsScroll(Point delta) const;

    // Forwarding touches to the content's view under the finger.
    void deliverContentBegan(const Event& event);
    void cancelContentTouch(const Event* event);
    void forward(const TouchList& touches, const Event& event, TouchPhase phase);

    void beginDragging(Point location);
    void dragTo(Point location, double time);
    void endDragging(double time);
    void beginZooming(const Event& event);
    void zoomTo(const Event& event);
    void endZooming();

    // Deceleration and settling run on a ~60 Hz one-shot timer chain.
    void startMotion(Motion motion);
    void stopMotion();
    void step();
    void settleTo(Point target, double duration);
    void finishMotion();

    void showIndicators();
    void updateIndicators();
    void fadeIndicators();

    Size m_contentSize;
    EdgeInsets m_contentInset;
    std::weak_ptr<ScrollViewDelegate> m_delegate;
    bool m_scrollEnabled = true;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_scrollsToTop = true;
    bool m_showsVerticalIndicator = true;
    bool m_showsHorizontalIndicator = true;
    double m_contentTouchDelay = 0;

    // The finger being followed, and what the content's view under it has been told.
    // Weak: a touch holds its view, and a finger still down when the screen goes must not keep it.
    std::weak_ptr<Touch> m_trackingTouch;
    std::vector<std::weak_ptr<Touch>> m_touches;
    std::shared_ptr<View> m_contentTarget;
    bool m_contentBegan = false;
    bool m_pendingContentBegan = false;
    Timer m_contentDelayTimer;
    int m_forwarding = 0;
    bool m_dragging = false;
    bool m_ignoringTouch = false;
    Point m_touchStart;
    Point m_lastLocation;
    std::vector<Sample> m_samples;

    Motion m_motion = Motion::None;
    bool m_decelerating = false;
    Timer m_stepTimer;
    double m_lastStepTime = 0;
    Point m_velocity;
    Point m_settleFrom;
    Point m_settleTarget;
    double m_settleStart = 0;
    double m_settleDuration = 0;

    double m_minimumZoomScale = 1;
    double m_maximumZoomScale = 1;
    double m_zoomScale = 1;
    bool m_zooming = false;
    double m_zoomStartScale = 1;
    double m_zoomStartDistance = 0;
    Point m_zoomAnchor; // content point under the fingers' midpoint, at scale 1

    std::shared_ptr<View> m_verticalIndicator;
    std::shared_ptr<View> m_horizontalIndicator;
};

} // namespace kw
