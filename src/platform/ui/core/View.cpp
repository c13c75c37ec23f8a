/*
 * Implements the view tree: geometry from bounds, centre and transform; subview order and
 * window-membership notices; dirty areas climbing to the window; hit testing and coordinate
 * conversion; and drawing. Each animatable setter first offers the change to
 * Animation::captureChange and returns when it is taken. Otherwise the setter marks the old and
 * new areas dirty around the change. render() skips what opaque siblings hide, while renderRange()
 * numbers views in tree order and paints only those inside a PaintRange. The default Responder
 * touch forwarding and the Touch and Event helpers that convert through views are also defined
 * here.
 */
#include "platform/ui/core/View.h"

#include "platform/ui/containers/ViewController.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Window.h"

#include <algorithm>
#include <cmath>

namespace kw {

// With no next responder the touches are dropped.
void Responder::touchesBegan(const TouchList& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchList& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchList& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchList& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesCancelled(touches, event);
}

Point Touch::locationInView(const View* view) const
{
    // A null view means window coordinates, returned unchanged.
    return view ? view->convertPointFrom(m_location, nullptr) : m_location;
}

Point Touch::previousLocationInView(const View* view) const
{
    return view ? view->convertPointFrom(m_previousLocation, nullptr) : m_previousLocation;
}

TouchList Event::touchesForView(const View* view) const
{
    TouchList touches;
    for (const auto& touch : m_touches) {
        // Matches the view recorded on each touch, not where the finger is now.
        if (touch->view().get() == view)
            touches.push_back(touch);
    }
    return touches;
}

View::View() = default;

View::View(const Rect& frame)
{
    // Example: frame (10, 20, 100, 50) gives bounds (0, 0, 100, 50) and centre (60, 45).
    m_bounds = {0, 0, frame.width(), frame.height()};
    m_center = frame.center();
}

View::~View()
{
    // m_superview is a raw pointer, so subviews kept alive elsewhere must not keep pointing here.
    for (auto& subview : m_subviews)
        subview->m_superview = nullptr;
}

// Example with the identity transform: bounds (0, 0, 100, 50) and centre (60, 45) send (0, 0) to
// (-50, -25) and then to (10, 20).
AffineTransform View::transformToSuperview() const
{
    // Bounds centre to the origin, the view's transform, then to its centre in the superview.
    return AffineTransform::translation(-m_bounds.midX(), -m_bounds.midY())
        .concatenating(m_transform)
        .concatenating(AffineTransform::translation(m_center.x, m_center.y));
}

Rect View::frame() const
{
    if (m_transform.isIdentity())
        return {m_center.x - m_bounds.width() / 2, m_center.y - m_bounds.height() / 2, m_bounds.width(), m_bounds.height()};
    // With a transform the frame is the bounding box of the mapped bounds; a quarter turn of 100 x
    // 50 gives 50 x 100.
    return transformToSuperview().apply(m_bounds);
}

void View::setFrame(const Rect& frame)
{
    Rect current = this->frame();
    // When an animation takes the change, the lambda is how the value is later applied; the view
    // stays as it is for now.
    if (Animation::captureChange(*this, "frame", current, frame,
                                 [](View& v, const AnimatableValue& value) { v.setFrame(std::get<Rect>(value)); }))
        return;
    if (frame == current)
        return;
    // Marking before and after the change redraws both where the view was and where it is.
    invalidateFrameArea();
    Size oldSize = m_bounds.size;
    m_center = frame.center();
    // Under a transform the frame is only a bounding box, so only the centre follows it and the
    // bounds keep their size.
    if (m_transform.isIdentity())
        m_bounds.size = frame.size;
    invalidateFrameArea();
    // A move alone does not trigger layout or redisplay.
    if (m_bounds.size != oldSize)
        boundsSizeDidChange(oldSize);
}

void View::setBounds(const Rect& bounds)
{
    if (Animation::captureChange(*this, "bounds", m_bounds, bounds,
                                 [](View& v, const AnimatableValue& value) { v.setBounds(std::get<Rect>(value)); }))
        return;
    if (bounds == m_bounds)
        return;
    invalidateFrameArea();
    Size oldSize = m_bounds.size;
    // A new bounds origin shifts the content inside an unmoved frame; layout follows only if the
    // size changed.
    m_bounds = bounds;
    invalidateFrameArea();
    if (m_bounds.size != oldSize)
        boundsSizeDidChange(oldSize);
}

void View::setCenter(Point center)
{
    if (Animation::captureChange(*this, "center", m_center, center,
                                 [](View& v, const AnimatableValue& value) { v.setCenter(std::get<Point>(value)); }))
        return;
    if (center == m_center)
        return;
    invalidateFrameArea();
    m_center = center;
    invalidateFrameArea();
}

void View::setTransform(const AffineTransform& transform)
{
    if (Animation::captureChange(*this, "transform", m_transform, transform,
                                 [](View& v, const AnimatableValue& value) { v.setTransform(std::get<AffineTransform>(value)); }))
        return;
    if (transform == m_transform)
        return;
    invalidateFrameArea();
    m_transform = transform;
    invalidateFrameArea();
}

void View::boundsSizeDidChange(Size oldSize)
{
    setNeedsLayout();
    setNeedsDisplay();
    // The old size is passed on because autoresizing works from the change, not from the new size
    // alone.
    if (m_autoresizesSubviews)
        resizeSubviews(oldSize);
}

void View::resizeSubviews(Size oldSize)
{
    // Iterates a copy, as resizing a subview runs its setters and may change this list.
    for (auto& subview : std::vector(m_subviews))
        subview->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(Size oldSize)
{
    std::uint32_t mask = m_autoresizingMask;
    // A subview with no mask keeps its frame.
    if (mask == AutoresizingNone || !m_superview)
        return;
    Size newSize = m_superview->m_bounds.size;
    Rect f = frame();

    // Along one axis: the change is shared by the flexible parts in proportion to their sizes
    // (equally among margins that are zero).
    auto resize = [](double position, double length, double oldTotal, double newTotal, bool flexStart, bool flexLength,
                     bool flexEnd) {
        // Example: the superview widens from 300 to 400 and a subview at x 50, width 100 has a
        // flexible left margin and width. The end margin is 150, the flexible sum 150 and the
        // delta 100, so x becomes 83.33 and the width 166.67; the right margin stays at 150.
        double delta = newTotal - oldTotal;
        double start = position;
        double end = oldTotal - position - length;
        double flexibleSum = (flexStart ? start : 0) + (flexLength ? length : 0) + (flexEnd ? end : 0);
        int flexibleCount = int(flexStart) + int(flexLength) + int(flexEnd);
        if (flexibleCount == 0)
            return std::pair{position, length};
        auto share = [&](bool flexible, double part) {
            if (!flexible)
                return 0.0;
            // When every flexible part is zero the delta is split equally among them.
            return flexibleSum > 0 ? delta * part / flexibleSum : delta / flexibleCount;
        };
        double newStart = start + share(flexStart, start);
        double newLength = length + share(flexLength, length);
        // Shrinking clamps the length at zero; the start is not clamped.
        return std::pair{newStart, std::max(0.0, newLength)};
    };
    auto [x, width] = resize(f.x(), f.width(), oldSize.width, newSize.width, mask & AutoresizingFlexibleLeftMargin,
                             mask & AutoresizingFlexibleWidth, mask & AutoresizingFlexibleRightMargin);
    auto [y, height] = resize(f.y(), f.height(), oldSize.height, newSize.height, mask & AutoresizingFlexibleTopMargin,
                              mask & AutoresizingFlexibleHeight, mask & AutoresizingFlexibleBottomMargin);
    // setFrame may itself be captured by an animation and resizes this subview's own subviews in
    // turn.
    setFrame({x, y, width, height});
}

void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, std::size_t index)
{
    if (!view || view.get() == this)
        return;
    // Read before the move, to tell afterwards whether the window changed.
    Window* oldWindow = view->window();
    // Reordering within this view: the index counts positions before removal. Example: for [A, B,
    // C], moving A to 3 removes it to give [B, C], lowers the index to 2, and yields [B, C, A]. No
    // notices are sent, as the superview and window stay the same.
    if (view->m_superview == this) {
        auto found = std::find(m_subviews.begin(), m_subviews.end(), view);
        std::size_t current = std::size_t(found - m_subviews.begin());
        m_subviews.erase(found);
        if (index > current)
            --index;
        // An index past the end appends.
        m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
        view->invalidateFrameArea();
        return;
    }
    // Leaving another parent sends that parent's notices, including leaving the old window.
    if (view->m_superview)
        view->removeFromSuperview();
    m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
    view->m_superview = this;
    view->invalidateFrameArea();
    didAddSubview(*view);
    view->didMoveToSuperview();
    Window* newWindow = window();
    // Window notices are sent only when the subtree's window actually changes.
    if (oldWindow != newWindow)
        view->notifyMovedToWindow(oldWindow, newWindow);
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    insertSubviewAtIndex(view, m_subviews.size());
}

void View::insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index)
{
    insertSubviewAtIndex(view, index);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View& sibling)
{
    // An unknown sibling gives index size(), so the view goes on top.
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == &sibling; });
    insertSubviewAtIndex(view, std::size_t(found - m_subviews.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View& sibling)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == &sibling; });
    // An unknown sibling also puts the view on top.
    insertSubviewAtIndex(view, found == m_subviews.end() ? m_subviews.size() : std::size_t(found - m_subviews.begin()) + 1);
}

void View::bringSubviewToFront(const View& view)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == &view; });
    if (found == m_subviews.end())
        return;
    // The shared_ptr is copied because insertSubviewAtIndex erases the element the iterator points
    // at.
    auto keep = *found;
    // In the reorder path an index of size() drops by one to the last place.
    insertSubviewAtIndex(keep, m_subviews.size());
}

void View::sendSubviewToBack(const View& view)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == &view; });
    if (found == m_subviews.end())
        return;
    auto keep = *found;
    insertSubviewAtIndex(keep, 0);
}

void View::removeFromSuperview()
{
    View* parent = m_superview;
    if (!parent)
        return;
    // The parent may hold the last reference.
    auto self = shared_from_this();
    // Read while still attached, as window() walks the superview chain.
    Window* oldWindow = window();
    // Marked while attached, so the parent redraws the area the view covered.
    invalidateFrameArea();
    parent->willRemoveSubview(*this);
    auto& siblings = parent->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    m_superview = nullptr;
    didMoveToSuperview();
    if (oldWindow)
        notifyMovedToWindow(oldWindow, nullptr);
}

void View::notifyMovedToWindow(Window* oldWindow, Window* newWindow)
{
    // viewLeftWindow is sent for each view in the subtree before that view's didMoveToWindow.
    if (oldWindow)
        oldWindow->viewLeftWindow(*this);
    didMoveToWindow();
    for (auto& subview : std::vector(m_subviews))
        subview->notifyMovedToWindow(oldWindow, newWindow);
    // setNeedsLayout could not schedule an update while detached, so a pending layout is scheduled
    // on arrival.
    if (newWindow && m_needsLayout)
        newWindow->scheduleUpdate();
}

bool View::isDescendantOf(const View& view) const
{
    for (const View* v = this; v; v = v->m_superview) {
        if (v == &view)
            return true;
    }
    return false;
}

Window* View::window() const
{
    // A view with no superview answers null here; only an override can make a root report a
    // window.
    return m_superview ? m_superview->window() : nullptr;
}

View* View::viewWithTag(int tag)
{
    // Depth-first and in subview order, this view first, so the earliest match wins.
    if (m_tag == tag)
        return this;
    for (auto& subview : m_subviews) {
        if (auto* found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

void View::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    // Invalidating a hidden view marks nothing; mark the area while the view still shows.
    m_hidden = false;
    invalidateFrameArea();
    m_hidden = hidden;
    // A view that becomes hidden is reported to its window as if it had left.
    if (hidden) {
        if (auto* w = window())
            w->viewLeftWindow(*this);
    }
}

void View::setAlpha(double alpha)
{
    // Clamped before capture, so an animation only ever sees values from 0 to 1.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (Animation::captureChange(*this, "alpha", m_alpha, alpha,
                                 [](View& v, const AnimatableValue& value) { v.setAlpha(std::get<double>(value)); }))
        return;
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    invalidateFrameArea();
}

void View::setBackgroundColour(std::optional<Colour> colour)
{
    // Only a colour-to-colour change can animate; a change to or from no colour applies at once.
    if (colour && m_backgroundColour
        && Animation::captureChange(*this, "backgroundColour", *m_backgroundColour, *colour,
                                    [](View& v, const AnimatableValue& value) { v.setBackgroundColour(std::get<Colour>(value)); }))
        return;
    if (colour == m_backgroundColour)
        return;
    m_backgroundColour = colour;
    setNeedsDisplay();
}

void View::setClipsToBounds(bool clips)
{
    if (clips == m_clipsToBounds)
        return;
    m_clipsToBounds = clips;
    invalidateFrameArea();
}

void View::setContentMode(ContentMode mode)
{
    if (mode == m_contentMode)
        return;
    m_contentMode = mode;
    setNeedsDisplay();
}

void View::setCornerRadius(double radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    setNeedsDisplay();
}

void View::setNeedsLayout()
{
    m_needsLayout = true;
    if (auto* w = window())
        w->scheduleUpdate();
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSubviews();
    }
    for (auto& subview : std::vector(m_subviews))
        subview->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const
{
    return m_bounds.size;
}

void View::sizeToFit()
{
    Size size = sizeThatFits(m_bounds.size);
    Rect f = frame();
    setFrame({f.origin, size});
}

void View::setNeedsDisplay()
{
    invalidateLocal(m_bounds);
}

void View::setNeedsDisplayInRect(const Rect& rect)
{
    invalidateLocal(rect);
}

void View::invalidateLocal(const Rect& rect)
{
    // Up the tree to the window, giving up at anything hidden or detached.
    Rect area = rect;
    // Each step clips to a clipping view's bounds and maps the area into its superview. It stops
    // at a hidden or fully transparent ancestor, and marks nothing if the chain ends without a
    // Window.
    const View* v = this;
    while (v) {
        if (v->m_hidden || v->m_alpha <= 0)
            return;
        if (auto* w = dynamic_cast<const Window*>(v)) {
            const_cast<Window*>(w)->invalidate(area);
            return;
        }
        if (v->m_clipsToBounds)
            area = area.intersection(v->m_bounds);
        if (area.isEmpty())
            return;
        area = v->transformToSuperview().apply(area);
        v = v->m_superview;
    }
}

void View::invalidateFrameArea()
{
    // A window marks its own bounds, in its own coordinates.
    if (auto* w = dynamic_cast<Window*>(this)) {
        w->invalidate(m_bounds);
        return;
    }
    if (!m_superview || m_hidden)
        return;
    // A view that does not clip may draw outside its frame through its subviews; their areas are
    // marked as they move, so the frame is what this view itself covers.
    m_superview->invalidateLocal(frame());
    if (!m_clipsToBounds) {
        for (auto& subview : m_subviews) {
            Rect sub = subview->frame();
            // Direct subviews that stick out of this view's bounds are marked as well. Example: in
            // bounds (0, 0, 100, 100) a subview at (90, 0, 20, 20) reaches x 110.
            if (!m_bounds.contains(sub.origin) || sub.maxX() > m_bounds.maxX() || sub.maxY() > m_bounds.maxY())
                invalidateLocal(sub);
        }
    }
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event)
{
    // Hidden, non-interactive or nearly transparent views hide their whole subtree from touches.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01)
        return nullptr;
    // A point outside the bounds is not passed to subviews, even ones drawn outside.
    if (!pointInside(point, event))
        return nullptr;
    // From the topmost subview down, converting the point into each subview's bounds coordinates.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto& subview = *it;
        Point local = subview->transformToSuperview().inverted().apply(point);
        if (auto hit = subview->hitTest(local, event))
            return hit;
    }
    // No subview took the point, so this view does.
    return shared_from_this();
}

bool View::pointInside(Point point, const Event*) const
{
    return m_bounds.contains(point);
}

Point View::convertPointTo(Point point, const View* view) const
{
    // Up to the root (the window), then down into the target.
    Point p = point;
    // Stops below the root, so the root's own transform is never applied; the result is in root
    // coordinates.
    for (const View* v = this; v && v->m_superview; v = v->m_superview)
        p = v->transformToSuperview().apply(p);
    return view ? view->convertPointFrom(p, nullptr) : p;
}

Point View::convertPointFrom(Point point, const View* view) const
{
    Point p = view ? view->convertPointTo(point, nullptr) : point;
    std::vector<const View*> chain;
    // The root is left out, matching convertPointTo; the maps are undone from just below the root
    // down to this view.
    for (const View* v = this; v && v->m_superview; v = v->m_superview)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->transformToSuperview().inverted().apply(p);
    return p;
}

namespace {

template<typename Map>
Rect boundingBoxOfCorners(const Rect& rect, Map map)
{
    // Only the four corners are mapped, so under rotation the result is a bounding box larger than
    // the rect.
    Point corners[] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.minX(), rect.maxY()}, {rect.maxX(), rect.maxY()}};
    Point first = map(corners[0]);
    double x0 = first.x, y0 = first.y, x1 = first.x, y1 = first.y;
    for (auto c : corners) {
        Point p = map(c);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

Rect View::convertRectTo(const Rect& rect, const View* view) const
{
    return boundingBoxOfCorners(rect, [&](Point p) { return convertPointTo(p, view); });
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const
{
    return boundingBoxOfCorners(rect, [&](Point p) { return convertPointFrom(p, view); });
}

Responder* View::nextResponder() const
{
    // The view controller comes before the superview in the chain.
    if (m_viewController)
        return m_viewController;
    return m_superview;
}

void View::drawRect(GraphicsContext&, const Rect&)
{
}

bool View::coversOpaquely(const Rect& area) const
{
    // Any of these lets part of the frame show what is underneath, so the view is not counted as
    // covering.
    if (m_hidden || m_alpha < 1 || !m_transform.isIdentity() || m_cornerRadius > 0 || isNativeView()
        || !m_backgroundColour || m_backgroundColour->a < 1)
        return false;
    Rect f = frame();
    // Both the area and the frame are in the superview's coordinates.
    return f.minX() <= area.minX() && f.minY() <= area.minY() && f.maxX() >= area.maxX() && f.maxY() >= area.maxY();
}

bool View::subviewsCoverOpaquely(const Rect& area, std::size_t from) const
{
    // What is left of the area after taking away each opaque subview's frame, as up to four
    // rects per cut.
    std::vector<Rect> uncovered{area};
    // Only subviews from `from` upward are counted, which are those drawn above.
    for (std::size_t index = from; index < m_subviews.size(); ++index) {
        const auto& subview = m_subviews[index];
        if (uncovered.empty())
            break;
        // A subview counts only if it is opaque over its whole frame.
        if (!subview->coversOpaquely(subview->frame()))
            continue;
        Rect cut = subview->frame();
        std::vector<Rect> next;
        for (const Rect& r : uncovered) {
            Rect i = r.intersection(cut);
            if (i.isEmpty()) {
                next.push_back(r);
                continue;
            }
            // Example: cutting (20, 30, 50, 40) from (0, 0, 100, 100) leaves a top strip (0, 0,
            // 100, 30) and a bottom strip (0, 70, 100, 30), both full width. It also leaves a left
            // piece (0, 30, 20, 40) and a right piece (70, 30, 30, 40) between the strips.
            if (i.minY() > r.minY())
                next.push_back({r.minX(), r.minY(), r.width(), i.minY() - r.minY()});
            if (i.maxY() < r.maxY())
                next.push_back({r.minX(), i.maxY(), r.width(), r.maxY() - i.maxY()});
            if (i.minX() > r.minX())
                next.push_back({r.minX(), i.minY(), i.minX() - r.minX(), i.height()});
            if (i.maxX() < r.maxX())
                next.push_back({i.maxX(), i.minY(), r.maxX() - i.maxX(), i.height()});
        }
        uncovered = std::move(next);
        // Too many pieces answers not covered, so the view is drawn after all.
        if (uncovered.size() > 32)
            return false;
    }
    return uncovered.empty();
}

bool View::subviewIsCovered(std::size_t index, const Rect& area) const
{
    // The last subview has nothing drawn above it.
    if (index + 1 >= m_subviews.size() || area.isEmpty())
        return false;
    // A subview whose subviews may reach outside its frame shows them regardless.
    const auto& subview = m_subviews[index];
    if (!subview->m_clipsToBounds && !subview->m_subviews.empty())
        return false;
    return subviewsCoverOpaquely(area, index + 1);
}

void View::clipToOwnBounds(GraphicsContext& context, Rect& localDirty) const
{
    if (!m_clipsToBounds)
        return;
    if (m_cornerRadius > 0)
        context.clipToPath(Path().addRoundedRect(m_bounds, m_cornerRadius));
    else
        context.clipToRect(m_bounds);
    // Narrowing the dirty area lets subviews outside the clip skip their work.
    localDirty = localDirty.intersection(m_bounds);
}

void View::drawOwnContent(GraphicsContext& context, const Rect& localDirty)
{
    // A native view's content is the backend's widget, placed over the reserved frame.
    if (isNativeView())
        return;
    if (m_backgroundColour && !m_backgroundColour->isClear()) {
        if (m_cornerRadius > 0)
            context.fillRoundedRect(m_bounds, m_cornerRadius, *m_backgroundColour);
        else
            context.fillRect(m_bounds, *m_backgroundColour);
    }
    // drawRect gets only the dirty part inside the bounds.
    drawRect(context, localDirty.intersection(m_bounds));
}

bool View::isFocused() const
{
    Window* owner = window();
    return owner && owner->focusedView() == this;
}

void View::drawFocusRingIfFocused(GraphicsContext& context)
{
    if (!isFocused())
        return;
    // Inside the ring's rectangle, so a view that clips to its bounds keeps it whole and the
    // ring is redrawn with the view whenever the view is.
    Rect ring = focusRingRect().insetBy(focusRingWidth / 2 + 0.5, focusRingWidth / 2 + 0.5);
    if (ring.isEmpty())
        return;
    // A light edge under the blue keeps the ring visible on the blue of a chosen segment or a bar.
    double radius = std::min(5.0, ring.height() / 2);
    // The white stroke is 2 wider and drawn first, so it shows as an edge around the blue.
    context.strokeRoundedRect(ring, radius, Colour::white(1, 0.85), focusRingWidth + 2);
    context.strokeRoundedRect(ring, radius, focusRingColour(), focusRingWidth);
}

void View::render(GraphicsContext& context, const Rect& dirty)
{
    if (m_hidden || m_alpha <= 0.001)
        return;
    AffineTransform toSuperview = transformToSuperview();
    Rect frameArea = toSuperview.apply(m_bounds);
    bool ownAreaDirty = frameArea.intersects(dirty);
    // A view that does not clip is still entered when its frame is clean, as its subviews may
    // reach into the dirty area.
    if (m_clipsToBounds && !ownAreaDirty)
        return;
    // The dirty area is converted from superview coordinates into this view's bounds coordinates.
    Rect localDirty = toSuperview.inverted().apply(dirty);

    context.save();
    context.concat(toSuperview);
    // With alpha below 1 the view and its subviews draw into one layer that is faded as a whole,
    // so overlaps do not show through each other.
    bool layered = m_alpha < 1;
    if (layered)
        context.beginTransparencyLayer();
    clipToOwnBounds(context, localDirty);
    // A subview that paints all of the dirty area opaquely hides whatever is under it: start
    // there. Scrolling a list then fills its rows, not the list and the window under them too.
    std::size_t first = 0;
    // Searched from the top, so the highest covering subview is found and everything below it,
    // this view's own content included, is skipped.
    for (std::size_t i = m_subviews.size(); i-- > 0;) {
        if (m_subviews[i]->coversOpaquely(localDirty)) {
            first = i;
            ownAreaDirty = false;
            break;
        }
    }
    // Rows side by side may hide this view's own background together though none does alone.
    if (ownAreaDirty && m_backgroundColour && subviewsCoverOpaquely(localDirty.intersection(m_bounds)))
        ownAreaDirty = false;
    if (ownAreaDirty)
        drawOwnContent(context, localDirty);
    // Siblings side by side may hide a subview together (a list's rows over its background).
    bool lookForHidden = m_subviews.size() - first <= 64;
    for (std::size_t i = first; i < m_subviews.size(); ++i) {
        auto& subview = m_subviews[i];
        // The subview's share of the dirty area, in this view's coordinates.
        if (lookForHidden && subviewIsCovered(i, subview->frame().intersection(localDirty)))
            continue;
        subview->render(context, localDirty);
    }
    // Drawn after the subviews so the ring lies on top, inside this view's clip and layer.
    drawFocusRingIfFocused(context);
    if (layered)
        context.endTransparencyLayer(m_alpha);
    // Undoes the transform and clip for the siblings that follow.
    context.restore();
}

namespace {

std::size_t viewsInSubtree(const View& view)
{
    // Counts this view and every descendant, matching the pre-order positions renderRange assigns.
    std::size_t count = 1;
    for (const auto& subview : view.subviews())
        count += viewsInSubtree(*subview);
    return count;
}

} // namespace

void View::render(GraphicsContext& context, const Rect& dirty, const PaintRange& range)
{
    std::size_t position = 0;
    // This view is position 0; the range covers positions from begin up to, but not including,
    // end.
    renderRange(context, dirty, position, range);
}

// The plain render() skips what opaque views hide; here every view is drawn, because a native
// view between two stretches may be what the skipped view would show over.
bool View::renderRange(GraphicsContext& context, const Rect& dirty, std::size_t& position, const PaintRange& range)
{
    std::size_t mine = position;
    // Returning false tells the caller to stop with the remaining siblings.
    if (mine >= range.end)
        return false;
    AffineTransform toSuperview = transformToSuperview();
    Rect frameArea = toSuperview.apply(m_bounds);
    bool ownAreaDirty = frameArea.intersects(dirty);
    if (m_hidden || m_alpha <= 0.001 || (m_clipsToBounds && !ownAreaDirty)) {
        // A skipped subtree still uses up its positions, so numbering does not depend on
        // visibility. Example: a hidden view at position 5 with 3 descendants moves position to 9.
        position += viewsInSubtree(*this);
        return position < range.end;
    }
    ++position;
    Rect localDirty = toSuperview.inverted().apply(dirty);
    context.save();
    context.concat(toSuperview);
    // A faded view split by a native is faded in each stretch on its own.
    bool layered = m_alpha < 1;
    if (layered)
        context.beginTransparencyLayer();
    clipToOwnBounds(context, localDirty);
    // An ancestor numbered before the range still sets up its transform, clip and layer, so the
    // views in range draw in the right place, but it paints nothing itself.
    if (mine >= range.begin && ownAreaDirty)
        drawOwnContent(context, localDirty);
    bool more = true;
    for (const auto& subview : m_subviews) {
        // Stops as soon as a subview reaches the end of the range.
        if (!subview->renderRange(context, localDirty, position, range)) {
            more = false;
            break;
        }
    }
    // The ring belongs to this view's own stretch; mine is already below end here.
    if (mine >= range.begin)
        drawFocusRingIfFocused(context);
    if (layered)
        context.endTransparencyLayer(m_alpha);
    context.restore();
    return more;
}

} // namespace kw
