#pragma once

#include "platform/ui/core/View.h"

#include <functional>
#include <optional>
#include <vector>

namespace kw {

class TabBarItem;

// The 49-point strip of tabs along the bottom: each slot shows its item's image as a glyph over
// its title, the selected slot lit and tinted, the others gray, and a red badge when the item
// has one. A slot marked as "More" shows three dots when its item has no image. The bar draws
// its slots itself and reports taps by slot.
class TabBar : public View {
public:
    static constexpr double height = 49;

    TabBar();
    explicit TabBar(const Rect& frame);
    ~TabBar() override;

    // The items belong to the screens; the owner sets them again before any goes away.
    void setItems(std::vector<TabBarItem*> items);
    const std::vector<TabBarItem*>& items() const { return m_items; }
    // Slot -1 for none.
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // The slot that draws three dots when its item has no image.
    void setMoreIndex(int index);

    // A slot being a drop target while the user rearranges tabs.
    void setHighlightedIndex(int index);
    int highlightedIndex() const { return m_highlighted; }

    // A finger lifted on a slot.
    void setTapHandler(std::function<void(int slot)> handler) { m_tapHandler = std::move(handler); }

    // The slot under a point of the bar, or -1.
    int slotAt(Point point) const;
    Rect slotRect(int slot) const;

    // From the keyboard the bar is one stop of Tab, ringing one slot (the highlighted one when
    // the focus arrives, else the selected one): Left and Right move the ring, Return or space
    // pick the slot as a tap does.
    bool canBecomeFocused() const override { return !m_items.empty(); }
    Rect focusRingRect() const override;
    void didBecomeFocused(bool backwards) override;
    bool keyDown(const KeyEvent& event) override;
    int focusedIndex() const { return isFocused() ? m_keySlot : -1; }

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    void setPressedIndex(int index);

    std::vector<TabBarItem*> m_items;
    int m_selected = -1;
    int m_more = -1;
    int m_pressed = -1;
    int m_highlighted = -1;
    int m_keySlot = -1;
    std::function<void(int)> m_tapHandler;
};

} // namespace kw
