#pragma once

#include "platform/ui/drawing/Colour.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kw {

class Image;
class View;

enum class BarButtonSystemItem {
    Done,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
};

enum class BarButtonItemStyle {
    Plain,
    Bordered,
    Done,
};

// A button on a toolbar or a navigation bar: a title, an image, a system item (its own glyph or
// text: "Done", "Cancel", the action arrow, refresh...), a custom view, or a flexible or fixed
// space. The bar that shows the item asks it for its view and places it; a tap on it runs its
// action.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, Action action = {});
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style, Action action = {});
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<const Image> image, BarButtonItemStyle style,
                                                    Action action = {});
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

    BarButtonItem();
    ~BarButtonItem();

    std::optional<BarButtonSystemItem> systemItem() const { return m_systemItem; }
    bool isSpace() const;
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<const Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const Image> image);
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style);
    // A fixed space's width, or a button's when above 0 (else it sizes to its content).
    double width() const { return m_width; }
    void setWidth(double width);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const std::shared_ptr<View>& customView() const { return m_customView; }

    void setAction(Action action) { m_action = std::move(action); }
    // Runs the action, as a tap on the item does.
    void perform();

    // The view a bar shows for the item (the custom view, or a button made on first request and
    // kept); null for spaces.
    std::shared_ptr<View> view();
    // The bar's tint, which bordered items take.
    const std::optional<Colour>& tintColour() const { return m_tint; }
    void setTintColour(std::optional<Colour> tint);
    // The width the item takes on a bar: its view's preferred width, or a fixed space's width.
    double preferredWidth();

private:
    void changed();

    std::optional<BarButtonSystemItem> m_systemItem;
    std::optional<std::string> m_title;
    std::shared_ptr<const Image> m_image;
    BarButtonItemStyle m_style = BarButtonItemStyle::Plain;
    double m_width = 0;
    bool m_enabled = true;
    int m_tag = 0;
    std::shared_ptr<View> m_customView;
    std::shared_ptr<View> m_view;
    Action m_action;
    std::optional<Colour> m_tint;
};

} // namespace kw
