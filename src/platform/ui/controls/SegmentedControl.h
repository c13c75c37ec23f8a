#pragma once

#include "platform/ui/controls/Control.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class Image;

enum class SegmentedControlStyle {
    // Tall white segments, the chosen one in the selection blue.
    Plain,
    // The same with a finer edge, for rows of settings.
    Bordered,
    // Compact and in the bar's tint, to sit on a navigation bar or a toolbar.
    Bar,
};

// A row of buttons of which one is chosen: each segment shows a title or an image. Lifting a
// finger on an enabled segment chooses it and sends value-changed (only when the choice changed,
// unless momentary). A momentary control shows its segment chosen only while it is pressed and
// sends value-changed on every tap, the tapped segment being selectedSegmentIndex() then: a
// previous/next pair.
class SegmentedControl : public Control {
public:
    static constexpr int noSegment = -1;

    SegmentedControl();
    explicit SegmentedControl(const std::vector<std::string>& titles);
    explicit SegmentedControl(const std::vector<std::shared_ptr<const Image>>& images);
    ~SegmentedControl() override;

    int numberOfSegments() const { return int(m_segments.size()); }
    // Index is clamped into 0...numberOfSegments().
    void insertSegmentWithTitle(std::string title, int index);
    void insertSegmentWithImage(std::shared_ptr<const Image> image, int index);
    void removeSegmentAtIndex(int index);
    void removeAllSegments();

    void setTitle(std::optional<std::string> title, int index);
    std::optional<std::string> titleForSegmentAtIndex(int index) const;
    void setImage(std::shared_ptr<const Image> image, int index);
    std::shared_ptr<const Image> imageForSegmentAtIndex(int index) const;
    // A segment's width; 0 (the default) shares the room the others leave equally.
    void setWidth(double width, int index);
    double widthForSegmentAtIndex(int index) const;
    // A disabled segment is dimmed and ignores touches.
    void setSegmentEnabled(int index, bool enabled);
    bool isSegmentEnabled(int index) const;

    // The chosen segment, or noSegment. Setting it sends no event.
    int selectedSegmentIndex() const { return m_selectedIndex; }
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary);

    SegmentedControlStyle style() const { return m_style; }
    void setStyle(SegmentedControlStyle style);
    // The bar style's colour; Colour::defaultTint() when none is set.
    const std::optional<Colour>& tintColour() const { return m_tint; }
    void setTintColour(std::optional<Colour> tint);

    // Where each segment lies in the bounds.
    Rect rectForSegmentAtIndex(int index) const;
    // The segment under a point of the bounds, or noSegment.
    int segmentAtPoint(Point point) const;

    Size sizeThatFits(Size size) const override;

    // From the keyboard: Left and Right pick the segment under the ring, Return or space choose
    // it as a tap would.
    Rect focusRingRect() const override;
    void didBecomeFocused(bool backwards) override;
    bool keyDown(const KeyEvent& event) override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch& touch) override;
    void cancelTracking() override;

private:
    struct Segment {
        std::optional<std::string> title;
        std::shared_ptr<const Image> image;
        double width = 0;
        bool enabled = true;
    };

    bool isValidIndex(int index) const { return index >= 0 && index < numberOfSegments(); }
    bool isOverTrackedSegment(const Touch& touch) const;
    void setPressedSegment(int index);
    double cornerRadius() const;
    // Chooses the segment as a finger lifted on it does.
    void choose(int index);

    std::vector<Segment> m_segments;
    int m_selectedIndex = noSegment;
    int m_trackedIndex = noSegment;
    int m_pressedIndex = noSegment;
    int m_keyIndex = noSegment;
    bool m_momentary = false;
    SegmentedControlStyle m_style = SegmentedControlStyle::Plain;
    std::optional<Colour> m_tint;
};

} // namespace kw
