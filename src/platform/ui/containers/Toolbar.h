#pragma once

#include "platform/ui/containers/BarView.h"

#include <memory>
#include <optional>
#include <vector>

namespace kw {

class BarButtonItem;

// The 44-point bar of buttons along the bottom of a screen (a browser's back, forward and
// reload). Items sit left to right, vertically centred: a fixed space takes its width, flexible
// spaces share what the other items leave, and neighbouring buttons keep a small gap.
class Toolbar : public BarView {
public:
    static constexpr double height = 44;
    // Room at either end of the bar, and between two buttons side by side.
    static constexpr double edgeMargin = 6;
    static constexpr double itemGap = 8;

    Toolbar();
    explicit Toolbar(const Rect& frame);
    ~Toolbar() override;

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    // The same item may appear more than once (one fixed space between several buttons).
    // Animated, the new buttons fade in.
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    Size sizeThatFits(Size size) const override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void layoutSubviews() override;
    void appearanceChanged() override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    std::vector<std::shared_ptr<View>> m_itemViews;
};

} // namespace kw
