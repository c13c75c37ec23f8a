#pragma once

#include "platform/ui/NavigationBar.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace kw {

class BarButtonItem;

// The 44-point bar of buttons along the bottom of a screen (a browser's back, forward and
// reload). Items sit left to right, vertically centred: a fixed space takes its width, flexible
// spaces share what the other items leave, and neighbouring buttons keep a small gap.
class Toolbar : public View {
public:
    static constexpr double height = 44;
    // Room at either end of the bar, and between two buttons side by side.
    static constexpr double edgeMargin = 6;
    static constexpr double itemGap = 8;

    Toolbar();
    explicit Toolbar(const Rect& frame);
    ~Toolbar() override;

    // The bar's tint; Colour::defaultTint() when none is set. Bordered items take it.
    const std::optional<Colour>& tintColour() const { return m_tint; }
    void setTintColour(std::optional<Colour> tint);
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    // A translucent bar lets what is under it show through.
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    // The same item may appear more than once (one fixed space between several buttons).
    // Animated, the new buttons fade in.
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    Size sizeThatFits(Size size) const override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void layoutSubviews() override;

private:
    Colour barColour() const;
    void applyTint();

    std::optional<Colour> m_tint;
    BarStyle m_barStyle = BarStyle::Default;
    bool m_translucent = false;
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    std::vector<std::shared_ptr<View>> m_itemViews;
};

} // namespace kw
