/*
 * A row of segments, each a title or an image, of which at most one is selected, with taps and
 * arrow keys choosing among them. Segments without a fixed width share what the bounds leave, and
 * rectForSegmentAtIndex is the single source of where each one lies, used by hit testing,
 * tracking, focus and drawing. A touch goes through the Control hooks: beginTracking fixes the
 * segment under the finger, continueTracking shows it pressed only while the finger stays over it,
 * and endTracking selects it and sends value-changed. Keyboard focus keeps its own index, moved by
 * Left and Right and chosen by activation.
 */
#include "platform/ui/controls/SegmentedControl.h"

#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

Font segmentFont(SegmentedControlStyle style)
{
    // Used for both measuring and drawing, so a title sized by sizeThatFits fits when drawn.
    return style == SegmentedControlStyle::Bar ? Font::boldSystemFont(12) : Font::boldSystemFont(13);
}

void fillVertical(GraphicsContext& context, const Rect& r, const Colour& top, const Colour& bottom)
{
    context.fillLinearGradient(r, {r.x(), r.minY()}, {r.x(), r.maxY()}, {{0, top}, {1, bottom}});
}

} // namespace

SegmentedControl::SegmentedControl()
{
    setOpaque(false);
}

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles)
    : SegmentedControl()
{
    for (const auto& title : titles)
        m_segments.push_back({title, nullptr});
    // Sized to fit its segments, at the origin.
    setFrame({0, 0, sizeThatFits({}).width, sizeThatFits({}).height});
}

SegmentedControl::SegmentedControl(const std::vector<std::shared_ptr<const Image>>& images)
    : SegmentedControl()
{
    for (const auto& image : images)
        m_segments.push_back({std::nullopt, image});
    setFrame({0, 0, sizeThatFits({}).width, sizeThatFits({}).height});
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::insertSegmentWithTitle(std::string title, int index)
{
    // An out-of-range index is clamped: inserting at 10 into 3 segments appends at 3, and a
    // negative index prepends.
    index = std::clamp(index, 0, numberOfSegments());
    m_segments.insert(m_segments.begin() + index, Segment{std::move(title), nullptr});
    // A selection at or after the insertion point shifts right, so the same segment stays
    // selected.
    if (m_selectedIndex >= index)
        ++m_selectedIndex;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithImage(std::shared_ptr<const Image> image, int index)
{
    index = std::clamp(index, 0, numberOfSegments());
    m_segments.insert(m_segments.begin() + index, Segment{std::nullopt, std::move(image)});
    if (m_selectedIndex >= index)
        ++m_selectedIndex;
    setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex(int index)
{
    if (!isValidIndex(index))
        return;
    m_segments.erase(m_segments.begin() + index);
    // Removing the selected segment clears the selection; later ones move down by one.
    if (m_selectedIndex == index)
        m_selectedIndex = noSegment;
    else if (m_selectedIndex > index)
        --m_selectedIndex;
    // Pressed and tracked indices could now name a different segment, so any touch in progress
    // loses its segment.
    setPressedSegment(noSegment);
    m_trackedIndex = noSegment;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments()
{
    m_segments.clear();
    m_selectedIndex = noSegment;
    m_trackedIndex = noSegment;
    m_pressedIndex = noSegment;
    setNeedsDisplay();
}

void SegmentedControl::setTitle(std::optional<std::string> title, int index)
{
    if (!isValidIndex(index))
        return;
    m_segments[index].title = std::move(title);
    // A segment shows either a title or an image; setting one clears the other.
    m_segments[index].image = nullptr;
    setNeedsDisplay();
}

std::optional<std::string> SegmentedControl::titleForSegmentAtIndex(int index) const
{
    return isValidIndex(index) ? m_segments[index].title : std::nullopt;
}

void SegmentedControl::setImage(std::shared_ptr<const Image> image, int index)
{
    if (!isValidIndex(index))
        return;
    m_segments[index].image = std::move(image);
    m_segments[index].title.reset();
    setNeedsDisplay();
}

std::shared_ptr<const Image> SegmentedControl::imageForSegmentAtIndex(int index) const
{
    return isValidIndex(index) ? m_segments[index].image : nullptr;
}

void SegmentedControl::setWidth(double width, int index)
{
    if (!isValidIndex(index))
        return;
    // A negative width becomes 0, which means the segment shares the leftover width.
    m_segments[index].width = std::max(0.0, width);
    setNeedsDisplay();
}

double SegmentedControl::widthForSegmentAtIndex(int index) const
{
    return isValidIndex(index) ? m_segments[index].width : 0;
}

void SegmentedControl::setSegmentEnabled(int index, bool enabled)
{
    if (!isValidIndex(index) || m_segments[index].enabled == enabled)
        return;
    m_segments[index].enabled = enabled;
    // The press is dropped at once; m_trackedIndex stays, but endTracking will not choose a
    // disabled segment.
    if (!enabled && m_trackedIndex == index)
        setPressedSegment(noSegment);
    setNeedsDisplay();
}

bool SegmentedControl::isSegmentEnabled(int index) const
{
    return isValidIndex(index) && m_segments[index].enabled;
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // An invalid index clears the selection. No value-changed is sent; only choose sends it.
    if (!isValidIndex(index))
        index = noSegment;
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    setNeedsDisplay();
}

void SegmentedControl::setMomentary(bool momentary)
{
    m_momentary = momentary;
    setNeedsDisplay();
}

void SegmentedControl::setStyle(SegmentedControlStyle style)
{
    m_style = style;
    setNeedsDisplay();
}

void SegmentedControl::setTintColour(std::optional<Colour> tint)
{
    m_tint = tint;
    setNeedsDisplay();
}

Rect SegmentedControl::rectForSegmentAtIndex(int index) const
{
    if (!isValidIndex(index))
        return {};
    Rect b = bounds();
    double fixed = 0;
    int sharing = 0;
    for (const auto& segment : m_segments) {
        if (segment.width > 0)
            fixed += segment.width;
        else
            ++sharing;
    }
    // For bounds 300 wide and widths 0, 100, 0, the two sharing segments get 100 each and the
    // third starts at x 200. Fixed widths wider than the bounds leave a share of 0.
    double share = sharing ? std::max(0.0, b.width() - fixed) / sharing : 0;
    double x = b.x();
    for (int i = 0; i < index; ++i)
        x += m_segments[i].width > 0 ? m_segments[i].width : share;
    double width = m_segments[index].width > 0 ? m_segments[index].width : share;
    return {x, b.y(), width, b.height()};
}

int SegmentedControl::segmentAtPoint(Point point) const
{
    if (!bounds().contains(point))
        return noSegment;
    for (int i = 0; i < numberOfSegments(); ++i) {
        Rect r = rectForSegmentAtIndex(i);
        // Only x is tested, since every segment spans the full height and the bounds check is done
        // above.
        if (point.x >= r.minX() && point.x < r.maxX())
            return i;
    }
    return noSegment;
}

Size SegmentedControl::sizeThatFits(Size) const
{
    // Heights per style: Bar 30, Plain 44, Bordered 40.
    double height = m_style == SegmentedControlStyle::Bar ? 30 : (m_style == SegmentedControlStyle::Plain ? 44 : 40);
    double widest = 0;
    double fixed = 0;
    int sharing = 0;
    for (const auto& segment : m_segments) {
        if (segment.width > 0) {
            fixed += segment.width;
            continue;
        }
        ++sharing;
        double content = 0;
        if (segment.title)
            content = measureText(*segment.title, segmentFont(m_style), {0, 0}, LineBreakMode::Clip).width;
        else if (segment.image)
            content = segment.image->width();
        // Every sharing segment gets the width of the widest content plus 20 of padding.
        widest = std::max(widest, content + 20);
    }
    // Two titles measuring 30 and 50 give 2 × 70 = 140; a fixed segment of 60 beside them makes it
    // 200. Each sharing segment gets at least 40.
    return {std::ceil(fixed + sharing * std::max(widest, 40.0)), height};
}

double SegmentedControl::cornerRadius() const
{
    switch (m_style) {
    case SegmentedControlStyle::Plain:
        return 8;
    case SegmentedControlStyle::Bordered:
        return 6;
    case SegmentedControlStyle::Bar:
        break;
    }
    // Bar falls out of the switch to 5.
    return 5;
}

void SegmentedControl::setPressedSegment(int index)
{
    if (index == m_pressedIndex)
        return;
    m_pressedIndex = index;
    setNeedsDisplay();
}

bool SegmentedControl::isOverTrackedSegment(const Touch& touch) const
{
    // The finger may stray above and below as on any control, but not onto a neighbour.
    Rect r = rectForSegmentAtIndex(m_trackedIndex);
    Point p = touch.locationInView(this);
    return isTouchInside(touch) && p.x >= r.minX() && p.x < r.maxX();
}

bool SegmentedControl::beginTracking(const Touch& touch)
{
    int index = segmentAtPoint(touch.locationInView(this));
    // Refusing an empty spot or a disabled segment makes Control ignore the whole touch: no
    // highlight and no touch-down.
    if (index == noSegment || !m_segments[index].enabled)
        return false;
    m_trackedIndex = index;
    setPressedSegment(index);
    return true;
}

bool SegmentedControl::continueTracking(const Touch& touch)
{
    if (!isValidIndex(m_trackedIndex))
        return false;
    // Leaving the segment only unpresses it; coming back presses it again, as tracking continues.
    setPressedSegment(isOverTrackedSegment(touch) ? m_trackedIndex : noSegment);
    return true;
}

void SegmentedControl::endTracking(const Touch& touch)
{
    int index = m_trackedIndex;
    // The segment must still exist, be enabled and be under the finger when it lifts.
    bool chosen = isValidIndex(index) && m_segments[index].enabled && isOverTrackedSegment(touch);
    // Tracking state is cleared before choose runs, so actions see no pressed segment.
    m_trackedIndex = noSegment;
    setPressedSegment(noSegment);
    if (chosen)
        choose(index);
}

void SegmentedControl::choose(int index)
{
    // A momentary control sends value-changed on every choice, even of the same index.
    if (index == m_selectedIndex && !m_momentary)
        return;
    m_selectedIndex = index;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

Rect SegmentedControl::focusRingRect() const
{
    return isValidIndex(m_keyIndex) ? rectForSegmentAtIndex(m_keyIndex) : bounds();
}

void SegmentedControl::didBecomeFocused(bool backwards)
{
    m_keyIndex = noSegment;
    // Focus starts on the selected segment; a momentary control, or one with no selection, starts
    // on the first enabled segment from the side focus came from.
    if (isValidIndex(m_selectedIndex) && !m_momentary) {
        m_keyIndex = m_selectedIndex;
        return;
    }
    for (int i = 0; i < numberOfSegments(); ++i) {
        int index = backwards ? numberOfSegments() - 1 - i : i;
        if (m_segments[index].enabled) {
            m_keyIndex = index;
            return;
        }
    }
}

bool SegmentedControl::keyDown(const KeyEvent& event)
{
    if (!isEnabled())
        return false;
    if (event.is("Left") || event.is("Right")) {
        int step = event.is("Left") ? -1 : 1;
        // Disabled segments are skipped.
        for (int index = m_keyIndex + step; isValidIndex(index); index += step) {
            if (m_segments[index].enabled) {
                setNeedsDisplay();
                m_keyIndex = index;
                return true;
            }
        }
        // At the end: the key is left for the screen.
        return false;
    }
    if (event.isActivation() && isValidIndex(m_keyIndex) && m_segments[m_keyIndex].enabled) {
        // Choosing runs actions that may drop the last other owner of the control.
        auto keepAlive = weak_from_this().lock();
        choose(m_keyIndex);
        return true;
    }
    return false;
}

void SegmentedControl::cancelTracking()
{
    m_trackedIndex = noSegment;
    setPressedSegment(noSegment);
}

void SegmentedControl::drawRect(GraphicsContext& context, const Rect&)
{
    // The half-point inset keeps the 1-point outline stroke inside the bounds.
    Rect outline = bounds().insetBy(0.5, 0.5);
    if (outline.isEmpty() || m_segments.empty())
        return;
    bool bar = m_style == SegmentedControlStyle::Bar;
    Colour tint = m_tint.value_or(Colour::defaultTint());
    double radius = cornerRadius();
    Path shape;
    shape.addRoundedRect(outline, radius);
    Colour edge = bar ? tint.darker(0.5) : Colour::white(m_style == SegmentedControlStyle::Plain ? 0.5 : 0.62);

    // A disabled control fades as a whole.
    if (!isEnabled())
        context.beginTransparencyLayer();
    context.save();
    context.clipToPath(shape);
    for (int i = 0; i < numberOfSegments(); ++i) {
        Rect r = rectForSegmentAtIndex(i);
        bool pressed = i == m_pressedIndex;
        // A momentary control never shows its stored selection, only the segment under the finger.
        bool chosen = pressed || (!m_momentary && i == m_selectedIndex);
        if (bar) {
            Colour base = chosen ? tint.darker(pressed ? 0.45 : 0.35) : tint;
            context.fillLinearGradient(r, {r.x(), r.minY()}, {r.x(), r.maxY()},
                                       {{0, base.lighter(0.25)}, {0.5, base.lighter(0.06)}, {0.5, base}, {1, base.darker(0.06)}});
        } else if (chosen) {
            // Pressing a segment other than the selected one shows a lighter selection colour than
            // the selected look.
            Colour base = pressed && !m_momentary && i != m_selectedIndex ? Colour::selection().lighter(0.15) : Colour::selection();
            fillVertical(context, r, base.lighter(0.2), base.darker(0.1));
        } else {
            fillVertical(context, r, Colour::white(), Colour::white(0.9));
        }
        // Each segment after the first draws its divider on its left edge, rounded to a whole
        // point and moved half a point so the 1-point line is centred on a pixel.
        if (i > 0)
            context.drawLine({std::round(r.minX()) + 0.5, r.minY()}, {std::round(r.minX()) + 0.5, r.maxY()}, edge);

        const Segment& segment = m_segments[i];
        Colour ink = bar || chosen ? Colour::white() : Colour::white(0.25);
        if (!segment.enabled)
            ink = ink.withAlpha(0.35);
        Rect content = r.insetBy(5, 3);
        if (segment.image) {
            // An image larger than the content area is drawn into a rect capped to that area,
            // centred in the segment.
            double w = std::min(double(segment.image->width()), content.width());
            double h = std::min(double(segment.image->height()), content.height());
            Rect place{std::round(r.midX() - w / 2), std::round(r.midY() - h / 2), w, h};
            // Images with a shape (arrows) take the ink; photographs show as they are.
            if (segment.image->hasAlpha())
                context.drawImageMask(*segment.image, place, ink);
            else
                context.drawImage(*segment.image, place, segment.enabled ? 1 : 0.35);
        } else if (segment.title) {
            // Titles stay on one line and lose their tail with an ellipsis when too wide.
            TextStyle style{segmentFont(m_style), LineBreakMode::TailTruncation, 1, TextAlignment::Center};
            TextLayout layout(*segment.title, style, content.width());
            layout.draw(context, {content.x(), std::round(r.midY() - layout.size().height / 2)}, ink);
        }
    }
    context.restore();
    context.strokePath(shape, edge, 1);
    if (!isEnabled())
        context.endTransparencyLayer(0.5);
}

} // namespace kw
