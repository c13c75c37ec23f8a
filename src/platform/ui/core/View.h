#pragma once

#include "platform/ui/core/Geometry.h"
#include "platform/ui/core/Responder.h"
#include "platform/ui/drawing/Colour.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class ViewController;
class Window;

// How a view follows its superview's size: the flexible parts share the change.
enum AutoresizingMask : std::uint32_t {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// A rectangle of the screen in a tree of them: the toolkit's building block. A view has a frame
// in its superview's coordinates (its centre, its bounds' size and its transform together), its
// own coordinates (bounds), subviews drawn in order over it, and handles the touches that land in
// it. Views live on the main thread and are held by shared pointers; a superview owns its
// subviews.
//
// Frame, bounds, centre, alpha, transform and background colour animate when changed inside an
// Animation::animate() block.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template<typename T, typename... Args>
    static std::shared_ptr<T> make(Args&&... args)
    {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // Geometry. The frame is derived: with a transform it is the bounding box of the turned view.
    Rect frame() const;
    void setFrame(const Rect& frame);
    const Rect& bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds);
    Point center() const { return m_center; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);

    // The tree.
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Adding a view that has a superview moves it.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View& sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View& sibling);
    void bringSubviewToFront(const View& view);
    void sendSubviewToBack(const View& view);
    void removeFromSuperview();
    bool isDescendantOf(const View& view) const;
    virtual Window* window() const;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // This view when its tag matches, else the first match in its subtree (depth first).
    View* viewWithTag(int tag);

    // Looks.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    const std::optional<Colour>& backgroundColour() const { return m_backgroundColour; }
    void setBackgroundColour(std::optional<Colour> colour);
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    // Corners rounded with this radius (clipping the content too when clipsToBounds).
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    // Layout.
    std::uint32_t autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(std::uint32_t mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool resizes) { m_autoresizesSubviews = resizes; }
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view and its subtree now, where asked.
    void layoutIfNeeded();
    // The view's preferred size within `size`; sizeToFit() takes it.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Drawing.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& rect);

    // Touch handling.
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    // The deepest visible, touchable view under `point` (this view's coordinates), or null.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event = nullptr);
    virtual bool pointInside(Point point, const Event* event = nullptr) const;

    // Keyboard focus. A view that can take the focus is a stop of Tab in its window's reading
    // order; the focused view hears keys early (see Window::sendKeyEvent) and is drawn with a
    // ring around focusRingRect() (its bounds; a list rings its current row).
    virtual bool canBecomeFocused() const { return false; }
    bool isFocused() const;
    virtual Rect focusRingRect() const { return bounds(); }
    // The focus arrived, by Tab (forwards or not) or by a tap, or it left.
    virtual void didBecomeFocused(bool /*backwards*/) { }
    virtual void didResignFocus() { }
    // The ring's colour and width, for a view that draws its own.
    static constexpr Colour focusRingColour() { return Colour::rgb255(53, 132, 228); }
    static constexpr double focusRingWidth = 2;

    // Coordinates. A null view means the window's.
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;

    // The controller whose view this is, if any.
    ViewController* viewController() const { return m_viewController; }
    Responder* nextResponder() const override;

    // Draws this view's subtree; the backends call it for the window, clipped to what changed.
    // `dirty` is in the superview's coordinates.
    void render(GraphicsContext& context, const Rect& dirty);
    // A stretch of the painter's order, for a backend that shows native views between drawn ones:
    // the views of this subtree are numbered in drawing order (this view 0, then each subview's
    // subtree in turn, hidden ones counted too), and only those numbered in [begin, end) draw.
    // Their ancestors still apply their transforms and clips.
    struct PaintRange {
        std::size_t begin = 0;
        std::size_t end = static_cast<std::size_t>(-1);
    };
    void render(GraphicsContext& context, const Rect& dirty, const PaintRange& range);
    // Whether drawing this view paints every point of `area` (superview coordinates) with no
    // transparency: an opaque background colour over it, nothing turned or faded.
    bool coversOpaquely(const Rect& area) const;
    // Whether the opaque subviews (from index `from` on) together paint every point of `area`
    // (this view's coordinates).
    bool subviewsCoverOpaquely(const Rect& area, std::size_t from = 0) const;
    // Whether the subview at `index` shows nothing of `area` (this view's coordinates): the
    // opaque subviews above it paint all of it, and its own subviews cannot reach outside its
    // frame (it clips them, or has none).
    bool subviewIsCovered(std::size_t index, const Rect& area) const;

    // A view the backend shows with a widget of its own (a web page, a video, a map) instead of
    // drawing it: the tree only reserves its frame.
    virtual bool isNativeView() const { return false; }
    // The backend's widget for a native view (a GtkWidget* on the desktop); null otherwise.
    virtual void* nativeHandle() const { return nullptr; }

protected:
    // Draws the view's own content in its bounds; `dirty` is the part that must be drawn.
    virtual void drawRect(GraphicsContext& context, const Rect& dirty);
    // Places the subviews; the default applies nothing (autoresizing happens when the size changes).
    virtual void layoutSubviews() { }
    // Hooks for subclasses.
    virtual void didAddSubview(View&) { }
    virtual void willRemoveSubview(View&) { }
    virtual void didMoveToSuperview() { }
    virtual void didMoveToWindow() { }
    // The view's size changed from oldSize.
    virtual void boundsSizeDidChange(Size oldSize);

private:
    friend class ViewController;
    friend class Window;

    // The drawing steps render() and its ranged form share.
    void drawFocusRingIfFocused(GraphicsContext& context);
    void clipToOwnBounds(GraphicsContext& context, Rect& localDirty) const;
    void drawOwnContent(GraphicsContext& context, const Rect& localDirty);
    void resizeSubviews(Size oldSize);
    void resizeWithOldSuperviewSize(Size oldSize);
    // Marks the frame's area dirty in the window, for changes of place, size or visibility.
    void invalidateFrameArea();
    void invalidateLocal(const Rect& rect);
    void notifyMovedToWindow(Window* oldWindow, Window* newWindow);
    void insertSubviewAtIndex(const std::shared_ptr<View>& view, std::size_t index);
    // render() for a PaintRange: `position` is this view's number; false once past the range.
    bool renderRange(GraphicsContext& context, const Rect& dirty, std::size_t& position, const PaintRange& range);
    // Maps this view's coordinates to its superview's.
    AffineTransform transformToSuperview() const;

    Point m_center;
    Rect m_bounds;
    AffineTransform m_transform;
    View* m_superview = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
    ViewController* m_viewController = nullptr;
    int m_tag = 0;
    bool m_hidden = false;
    double m_alpha = 1;
    bool m_opaque = true;
    std::optional<Colour> m_backgroundColour;
    bool m_clipsToBounds = false;
    double m_cornerRadius = 0;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    std::uint32_t m_autoresizingMask = AutoresizingNone;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = true;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
};

} // namespace kw
