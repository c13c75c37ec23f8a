/*
 * Holds every screen in m_controllers and derives m_slots, what the tab bar shows. When there is a
 * More slot, rebuildSlots gives the first maximumSlots - 1 screens their own slots and a final one
 * to a lazily made More stack, whose list shows the rest. m_selected is a slot index; showSelected
 * swaps that slot's view into m_contentView with appearance calls and records it in m_shown. While
 * customizing, a TabCustomizeSheet covers the content: the sheet picks a screen through
 * pickCustomizingItem, the tab bar takes the drop through slotTapped and dropOnSlot, which swap
 * two screens and rebuild the slots, and endCustomizing reports to the delegate whether the order
 * changed.
 */
#include "platform/ui/containers/TabBarController.h"

#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/MoreListController.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBar.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Event.h"
#include "platform/ui/core/View.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextLayout.h"
#include "platform/ui/lists/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

// The sheet's grid: four columns of 76-point cells below a 36-point hint band, which sits under
// the sheet's own bar.
constexpr int sheetColumns = 4;
constexpr double sheetCellHeight = 76;
constexpr double sheetHintHeight = 36;

} // namespace

// What follows the finger while the user drags a screen's icon from the sheet: the glyph on a
// lit tile, over everything (the tab bar too). It lets touches through.
class TabDragTile : public View {
public:
    static constexpr double side = 52;

    explicit TabDragTile(std::shared_ptr<const Image> glyph)
        : View(Rect{0, 0, side, side})
        , m_glyph(std::move(glyph))
    {
        setOpaque(false);
        // Taking no touches, the tile leaves the finger's whole drag to the sheet that started it.
        setUserInteractionEnabled(false);
    }

protected:
    void drawRect(GraphicsContext& context, const Rect&) override
    {
        Rect b = bounds();
        context.fillRoundedRect(b.insetBy(1, 1), 9, Colour::selection().withAlpha(0.85));
        if (m_glyph)
            context.drawGlyphInBox(*m_glyph, {b.midX() - 15, b.midY() - 15, 30, 30}, Colour::white());
    }

private:
    std::shared_ptr<const Image> m_glyph;
};

// The sheet over the content while the user rearranges the tabs: a bar with "Done", a hint, and
// every screen's tab as a grid of glyphs. A tap picks a screen and the tab bar below takes the
// drop; an icon dragged onto a slot is picked and dropped in one go.
//
// From the keyboard the grid is one stop of Tab with a current icon in the ring: the arrows move
// it, Return or space pick it as a tap does and send the focus on to the tab bar, whose Return
// drops it there and sends the focus back here for the next one.
class TabCustomizeSheet : public View {
public:
    TabCustomizeSheet(TabBarController& owner, const Rect& frame)
        : View(frame)
        , m_owner(&owner)
    {
        setBackgroundColour(Colour::white(0.96));
        setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        m_item.setTitle("Configure");
        m_item.setRightBarButtonItem(BarButtonItem::withSystemItem(BarButtonSystemItem::Done, [this](BarButtonItem&) {
            if (m_owner)
                m_owner->endCustomizing();
        }));
        // The sheet's own navigation bar, carrying the "Configure" title and the Done button.
        m_bar = std::make_shared<NavigationBar>(Rect{0, 0, frame.width(), NavigationBar::height});
        addSubview(m_bar);
    }

    ~TabCustomizeSheet() override
    {
        // The tile lives in the window, outside the sheet, so it is taken out explicitly; the
        // bar's items point at m_item, a member about to go.
        if (m_tile)
            m_tile->removeFromSuperview();
        m_bar->setItems(nullptr, nullptr);
    }

    void attach(std::optional<Colour> tint)
    {
        // Takes the More stack's tint and shows this sheet's own item.
        m_bar->setTintColour(tint);
        m_bar->setItems(&m_item, nullptr);
    }
    void detach()
    {
        m_bar->setItems(nullptr, nullptr);
        // With the owner cleared, later touches, keys and drawing do nothing, and endDrag only
        // removes a tile that is still shown.
        m_owner = nullptr;
        endDrag(-1);
    }

    static Rect cellRect(std::size_t index, double width)
    {
        double cellWidth = width / sheetColumns;
        // Example: width 320 gives 80-point cells; index 5 is column 1, row 1, at {80, 44 + 36 +
        // 76 = 156, 80, 76}.
        return {double(index % sheetColumns) * cellWidth,
                NavigationBar::height + sheetHintHeight + double(index / sheetColumns) * sheetCellHeight, cellWidth,
                sheetCellHeight};
    }

    void touchesBegan(const TouchList& touches, const Event&) override
    {
        m_pressStart = touches.front()->locationInView(this);
        // A press that misses every icon leaves m_pressedItem at -1, and the moves that follow are
        // ignored.
        m_pressedItem = itemAt(m_pressStart);
    }

    void touchesMoved(const TouchList& touches, const Event&) override
    {
        if (!m_owner || m_pressedItem < 0)
            return;
        const Touch& touch = *touches.front();
        if (!m_tile) {
            // A finger that wanders a little is still tapping.
            if (touch.locationInView(this).distanceTo(m_pressStart) < ScrollView::dragThreshold)
                return;
            beginDrag();
            // No tile is made without a host or with a stale icon index, and the press then stays
            // a would-be tap.
            if (!m_tile)
                return;
        }
        View* host = m_tile->superview();
        // The tile is placed in its host's coordinates; the slot under the finger, or -1, lights
        // on the tab bar.
        m_tile->setCenter(touch.locationInView(host));
        m_owner->tabBar()->setHighlightedIndex(dropSlotUnder(touch));
    }

    void touchesEnded(const TouchList& touches, const Event&) override
    {
        if (!m_owner)
            return;
        const Touch& touch = *touches.front();
        if (m_tile) {
            endDrag(dropSlotUnder(touch));
            return;
        }
        m_pressedItem = -1;
        // A tap picks the icon under the lift point, not under the press.
        if (int item = itemAt(touch.locationInView(this)); item >= 0)
            m_owner->pickCustomizingItem(std::size_t(item));
    }

    void touchesCancelled(const TouchList&, const Event&) override { endDrag(-1); }

    bool canBecomeFocused() const override { return m_owner && !m_owner->viewControllers().empty(); }

    Rect focusRingRect() const override
    {
        if (!m_owner || m_owner->viewControllers().empty())
            return bounds();
        // Just outside the lit tile of a picked icon.
        return cellRect(std::size_t(keyItem()), bounds().width()).insetBy(3, 0);
    }

    void didBecomeFocused(bool) override
    {
        // Arriving focus moves the current icon to a picked one; otherwise the last position
        // stays.
        if (m_owner && m_owner->pickedCustomizingItem() >= 0)
            m_keyItem = m_owner->pickedCustomizingItem();
    }

    bool keyDown(const KeyEvent& event) override
    {
        if (!m_owner || m_owner->viewControllers().empty())
            return false;
        int count = int(m_owner->viewControllers().size());
        int current = keyItem();
        int next = current;
        // Example with 6 icons: Down from 1 goes to 5 (1 + 4), Down from 3 would be 7 so it stops
        // at 5, the last; Up from row 0 stays put.
        if (event.is("Left"))
            next = std::max(current - 1, 0);
        else if (event.is("Right"))
            next = std::min(current + 1, count - 1);
        else if (event.is("Up"))
            next = current >= sheetColumns ? current - sheetColumns : current;
        else if (event.is("Down"))
            // Into the row below, to its last icon when that row is shorter.
            next = current / sheetColumns < (count - 1) / sheetColumns ? std::min(current + sheetColumns, count - 1)
                                                                        : current;
        else if (event.isActivation()) {
            // Picked, the icon waits for a slot: the focus goes where that is chosen.
            auto keepAlive = shared_from_this();
            m_owner->pickCustomizingItem(std::size_t(current));
            // The focus moves to the tab bar only while the sheet still has an owner after the
            // pick.
            if (Window* w = window(); w && m_owner)
                w->setFocusedView(m_owner->tabBar().get());
            return true;
        } else {
            return false;
        }
        if (next != current) {
            // The old and the new ring are both repainted.
            setNeedsDisplayInRect(focusRingRect());
            m_keyItem = next;
            setNeedsDisplayInRect(focusRingRect());
        }
        return true;
    }

protected:
    void drawRect(GraphicsContext& context, const Rect&) override
    {
        // After detach there is nothing to draw from.
        if (!m_owner)
            return;
        double width = bounds().width();
        TextStyle hint;
        hint.font = Font::systemFont(14);
        hint.alignment = TextAlignment::Center;
        TextLayout text("Drag an icon onto the tab it should take.", hint, width - 20);
        text.draw(context, {10, NavigationBar::height + (sheetHintHeight - text.size().height) / 2}, Colour::darkGray());
        auto& controllers = m_owner->viewControllers();
        // The icon in hand stands out: the one being dragged, else the one picked.
        int lit = m_tile ? m_pressedItem : m_owner->pickedCustomizingItem();
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            Rect cell = cellRect(i, width);
            bool picked = int(i) == lit;
            if (picked)
                context.fillRoundedRect(cell.insetBy(6, 3), 8, Colour::selection());
            Colour ink = picked ? Colour::white() : Colour::white(0.3);
            auto& item = controllers[i]->tabBarItem();
            Rect glyph{std::round(cell.midX() - 15), cell.minY() + 12, 30, 30};
            if (item.image())
                context.drawGlyphInBox(*item.image(), glyph, ink);
            TextStyle style;
            style.font = Font::boldSystemFont(11);
            style.numberOfLines = 1;
            style.lineBreakMode = LineBreakMode::TailTruncation;
            style.alignment = TextAlignment::Center;
            TextLayout title(item.title().value_or(""), style, cell.width() - 8);
            title.draw(context, {cell.minX() + 4, glyph.maxY() + 6}, ink);
        }
    }

private:
    int itemAt(Point point) const
    {
        // -1 with no owner or outside every cell.
        if (!m_owner)
            return -1;
        for (std::size_t i = 0; i < m_owner->viewControllers().size(); ++i) {
            if (cellRect(i, bounds().width()).contains(point))
                return int(i);
        }
        return -1;
    }

    // Clamped into 0 to count - 1, and 0 when there are no screens, because the stored position
    // can outlast a change of screens. Callers check m_owner first.
    int keyItem() const { return std::clamp(m_keyItem, 0, std::max(0, int(m_owner->viewControllers().size()) - 1)); }

    // The slot a drag would drop on with the finger at `touch`: one a screen can take, or -1.
    int dropSlotUnder(const Touch& touch) const
    {
        auto& bar = *m_owner->tabBar();
        // No drop without a shown tab bar in a window; a miss from slotAt returns -1, which
        // canDropOnSlot refuses.
        if (bar.isHidden() || !bar.window())
            return -1;
        int slot = bar.slotAt(touch.locationInView(&bar));
        return m_owner->canDropOnSlot(slot) ? slot : -1;
    }

    void beginDrag()
    {
        // The window makes the tile float over the tab bar too; the superview is the fallback.
        View* host = window();
        if (!host)
            host = superview();
        // A -1 press converts to the largest size_t and fails the bound check like any stale
        // index.
        if (!host || std::size_t(m_pressedItem) >= m_owner->viewControllers().size())
            return;
        m_tile = std::make_shared<TabDragTile>(m_owner->viewControllers()[std::size_t(m_pressedItem)]->tabBarItem().image());
        host->addSubview(m_tile);
        setNeedsDisplay();
    }

    // The drag ends over `slot` (-1 for nowhere it can go): the icon is dropped there as a pick
    // and a tap on the slot would, or everything stays as it was, an earlier pick included.
    void endDrag(int slot)
    {
        // Read before the reset, since the drop below needs it.
        int dragged = m_pressedItem;
        m_pressedItem = -1;
        if (!m_tile)
            return;
        auto tile = std::move(m_tile);
        m_tile = nullptr;
        tile->removeFromSuperview();
        setNeedsDisplay();
        if (!m_owner)
            return;
        if (slot >= 0) {
            m_owner->pickCustomizingItem(std::size_t(dragged));
            m_owner->dropOnSlot(slot);
        } else if (int picked = m_owner->pickedCustomizingItem(); picked >= 0) {
            // Picking the earlier icon again restores its slot's highlight, which the drag had
            // moved about.
            m_owner->pickCustomizingItem(std::size_t(picked));
        } else {
            m_owner->tabBar()->setHighlightedIndex(-1);
        }
    }

    // Raw and cleared by detach, which the controller calls before it lets the sheet go.
    TabBarController* m_owner;
    NavigationItem m_item;
    std::shared_ptr<NavigationBar> m_bar;
    // The icon under the finger since it landed, and the tile that follows it once it drags.
    int m_pressedItem = -1;
    Point m_pressStart;
    std::shared_ptr<View> m_tile;
    // The keyboard's current icon; keyItem clamps it wherever it is used.
    int m_keyItem = 0;
};

TabBarController::TabBarController()
    : m_tabBar(std::make_shared<TabBar>())
{
    // The handler holds a raw this, which the destructor clears.
    m_tabBar->setTapHandler([this](int slot) { slotTapped(slot); });
}

TabBarController::~TabBarController()
{
    m_tabBar->setTapHandler({});
    // Clearing the bar's raw item pointers, the sheet's owner and the More list's handlers leaves
    // nothing pointing at this controller once it is gone.
    m_tabBar->setItems({});
    if (m_customizeView)
        static_cast<TabCustomizeSheet&>(*m_customizeView).detach();
    if (m_moreList) {
        m_moreList->setSelectionHandler({});
        m_moreList->setEditHandler({});
        m_moreList->setAppearHandler({});
    }
    for (auto& controller : m_controllers) {
        if (controller->parentViewController() == this)
            controller->setParentViewController(nullptr);
    }
    if (m_moreNavigation && m_moreNavigation->parentViewController() == this)
        m_moreNavigation->setParentViewController(nullptr);
}

const std::shared_ptr<NavigationController>& TabBarController::moreNavigationController()
{
    // The More stack and its list are made on first need; the list's selection, edit and appear
    // handlers lead back here.
    if (!m_moreNavigation) {
        m_moreList = std::make_shared<MoreListController>();
        m_moreList->setSelectionHandler([this](std::size_t row) { openFromMoreList(row); });
        m_moreList->setEditHandler([this] { beginCustomizingTabBar(); });
        m_moreList->setAppearHandler([this] { adoptOverflow(); });
        m_moreNavigation = std::make_shared<NavigationController>(m_moreList);
        m_moreNavigation->tabBarItem().setTitle("More");
        m_moreNavigation->setParentViewController(this);
    }
    return m_moreNavigation;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool)
{
    // The sheet shows the old order, so it is closed first.
    if (m_customizeView)
        endCustomizing();
    // The old screens stay alive until they have heard they are gone.
    auto old = std::move(m_controllers);
    for (auto& controller : old) {
        // Only screens dropped from the new list that are still parented here are unparented.
        if (std::find(controllers.begin(), controllers.end(), controller) == controllers.end()
            && controller->parentViewController() == this)
            controller->setParentViewController(nullptr);
    }
    m_controllers.clear();
    for (auto& controller : controllers) {
        // Nulls and repeats are dropped: [A, B, A, null, C] becomes [A, B, C].
        if (controller && std::find(m_controllers.begin(), m_controllers.end(), controller) == m_controllers.end())
            m_controllers.push_back(controller);
    }
    for (auto& controller : m_controllers)
        controller->setParentViewController(this);
    // The More stack goes back to its list because the screen it showed may have moved.
    if (m_moreNavigation)
        m_moreNavigation->popToRootViewControllerAnimated(false);
    rebuildSlots();
    if (m_slots.empty())
        m_selected = -1;
    else if (m_selected < 0 || m_selected >= int(m_slots.size()))
        m_selected = 0;
    m_tabBar->setSelectedIndex(m_selected);
    // Compared with what the content view shows, so an unchanged selection costs nothing.
    showSelected(m_shown);
}

void TabBarController::adoptOverflow()
{
    for (auto& controller : m_controllers) {
        // Screens popped off the More stack come back with no parent; this gives them this
        // controller again.
        if (!controller->parentViewController())
            controller->setParentViewController(this);
    }
}

void TabBarController::rebuildSlots()
{
    adoptOverflow();
    m_slots.clear();
    std::vector<TabBarItem*> items;
    // Example: were maximumSlots 5 and seven screens A to G given, the slots would be A, B, C, D
    // and More, and the list rows E, F and G.
    if (hasMoreSlot()) {
        for (std::size_t i = 0; i + 1 < maximumSlots; ++i)
            m_slots.push_back(m_controllers[i].get());
        auto& more = moreNavigationController();
        m_slots.push_back(more.get());
        // The list holds its rows weakly.
        std::vector<std::weak_ptr<ViewController>> rows(m_controllers.begin() + maximumSlots - 1, m_controllers.end());
        m_moreList->setRows(std::move(rows));
    } else {
        for (auto& controller : m_controllers)
            m_slots.push_back(controller.get());
    }
    for (auto* controller : m_slots)
        items.push_back(&controller->tabBarItem());
    m_tabBar->setItems(std::move(items));
    // The More slot is always the last.
    m_tabBar->setMoreIndex(hasMoreSlot() ? int(maximumSlots) - 1 : -1);
}

std::vector<ViewController*> TabBarController::slotViewControllers() const
{
    return m_slots;
}

ViewController* TabBarController::selectedViewController() const
{
    // Null for -1 or an index past the slots.
    return m_selected >= 0 && m_selected < int(m_slots.size()) ? m_slots[m_selected] : nullptr;
}

void TabBarController::setSelectedIndex(int slot)
{
    // Out-of-range slots are ignored; the delegate is not asked here.
    if (slot < 0 || slot >= int(m_slots.size()))
        return;
    m_selected = slot;
    m_tabBar->setSelectedIndex(slot);
    showSelected(m_shown);
}

void TabBarController::setSelectedViewController(const ViewController& controller)
{
    auto slot = std::find(m_slots.begin(), m_slots.end(), &controller);
    if (slot != m_slots.end()) {
        setSelectedIndex(int(slot - m_slots.begin()));
        return;
    }
    auto it = std::find_if(m_controllers.begin(), m_controllers.end(), [&](const auto& c) { return c.get() == &controller; });
    // A screen in neither the slots nor the list, or no More slot, means nothing to select.
    if (it == m_controllers.end() || !hasMoreSlot())
        return;
    setSelectedIndex(int(maximumSlots) - 1);
    // An overflow screen is shown by selecting More and pushing it onto the More stack, over the
    // list, without animation.
    m_moreNavigation->popToRootViewControllerAnimated(false);
    m_moreNavigation->pushViewController(*it, false);
}

void TabBarController::openFromMoreList(std::size_t row)
{
    // Row 0 is the first screen without a slot of its own, at index maximumSlots - 1.
    std::size_t index = maximumSlots - 1 + row;
    if (index >= m_controllers.size() || !m_moreNavigation)
        return;
    m_moreNavigation->pushViewController(m_controllers[index], true);
}

void TabBarController::slotTapped(int slot)
{
    if (isCustomizing()) {
        // Dropped from the keyboard, the focus goes back to the sheet for the next icon.
        bool fromKeys = m_tabBar->isFocused() && m_picked >= 0;
        dropOnSlot(slot);
        if (Window* window = fromKeys && m_picked < 0 && m_customizeView ? m_customizeView->window() : nullptr)
            window->setFocusedView(m_customizeView.get());
        return;
    }
    if (slot < 0 || slot >= int(m_slots.size()))
        return;
    ViewController* controller = m_slots[slot];
    if (slot == m_selected) {
        // Tapping the tab that shows goes back to the start of its stack.
        if (auto* navigation = controller->asNavigationController())
            navigation->popToRootViewControllerAnimated(true);
        return;
    }
    // The delegate can refuse the switch, in which case nothing changes.
    if (auto delegate = m_delegate.lock(); delegate && !delegate->shouldSelectViewController(*this, *controller))
        return;
    setSelectedIndex(slot);
    if (auto delegate = m_delegate.lock())
        delegate->didSelectViewController(*this, *controller);
}

void TabBarController::showSelected(ViewController* previous)
{
    ViewController* next = selectedViewController();
    // Without a view nothing is shown, so m_shown stays null and the first showSelected after
    // loading shows the selection.
    if (!isViewLoaded() || next == previous) {
        m_shown = isViewLoaded() ? next : nullptr;
        return;
    }
    if (next) {
        auto& nextView = next->view();
        nextView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        nextView->setFrame(m_contentView->bounds());
        next->viewWillAppear(false);
    }
    if (previous)
        previous->viewWillDisappear(false);
    if (next)
        m_contentView->addSubview(next->view());
    // The previous view is taken out only if it is still in the content view.
    if (previous && previous->isViewLoaded() && previous->view()->superview() == m_contentView.get())
        previous->view()->removeFromSuperview();
    m_shown = next;
    // The bottom bar is set before the did-calls, so both screens see their final frames.
    updateBottomBar();
    if (previous)
        previous->viewDidDisappear(false);
    if (next)
        next->viewDidAppear(false);
}

void TabBarController::loadView()
{
    Rect frame = Application::shared().applicationFrame();
    auto view = std::make_shared<View>(frame);
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->setBackgroundColour(Colour::white());
    double w = frame.width();
    double h = frame.height();
    // Example: a 320x460 frame leaves 320x411 for content and puts the tab bar at y 411.
    m_contentView = std::make_shared<View>(Rect{0, 0, w, h - TabBar::height});
    m_contentView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_contentView->setClipsToBounds(true);
    view->addSubview(m_contentView);
    m_tabBar->setFrame({0, h - TabBar::height, w, TabBar::height});
    view->addSubview(m_tabBar);
    setView(std::move(view));
    // The screen shown first hears it appears with this controller, not now.
    if (auto* selected = selectedViewController()) {
        auto& selectedView = selected->view();
        selectedView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        selectedView->setFrame(m_contentView->bounds());
        m_contentView->addSubview(selectedView);
    }
    // Recorded so the next showSelected compares against it.
    m_shown = selectedViewController();
}

void TabBarController::viewWillAppear(bool animated)
{
    if (auto* selected = selectedViewController())
        selected->viewWillAppear(animated);
}

void TabBarController::viewDidAppear(bool animated)
{
    if (auto* selected = selectedViewController())
        selected->viewDidAppear(animated);
}

void TabBarController::viewWillDisappear(bool animated)
{
    if (auto* selected = selectedViewController())
        selected->viewWillDisappear(animated);
}

void TabBarController::viewDidDisappear(bool animated)
{
    if (auto* selected = selectedViewController())
        selected->viewDidDisappear(animated);
}

void TabBarController::updateBottomBar()
{
    if (!isViewLoaded())
        return;
    bool hide = false;
    // A stack opened from the "More" list stands on the More stack: its own top counts.
    auto* top = selectedViewController();
    // Walks down nested stacks: with the More stack [list, X] and X's stack [root, detail], where
    // detail hides the bar, the bar hides. A root alone never hides it.
    while (auto* navigation = top ? top->asNavigationController() : nullptr) {
        auto& stack = navigation->viewControllers();
        if (stack.empty())
            break;
        if (stack.size() > 1 && stack.back()->hidesBottomBarWhenPushed()) {
            hide = true;
            break;
        }
        top = stack.back().get();
    }
    Rect b = view()->bounds();
    m_tabBar->setHidden(hide);
    // A hidden tab bar gives its 49 points to the content.
    m_contentView->setFrame({0, 0, b.width(), hide ? b.height() : b.height() - TabBar::height});
}

std::vector<ViewController*> TabBarController::visibleChildViewControllers() const
{
    if (auto* selected = selectedViewController())
        return {selected};
    return {};
}

void TabBarController::beginCustomizingTabBar()
{
    // Already customizing, or with no screens, this does nothing.
    if (m_customizeView || m_controllers.empty())
        return;
    if (m_moreNavigation)
        m_moreNavigation->popToRootViewControllerAnimated(false);
    // Kept to tell the delegate at the end whether the order changed.
    m_orderBeforeCustomizing = m_controllers;
    m_picked = -1;
    auto& container = view();
    // The sheet covers only the content area, leaving the tab bar free to take drops.
    auto sheet = std::make_shared<TabCustomizeSheet>(*this, m_contentView->frame());
    std::optional<Colour> tint;
    if (m_moreNavigation)
        tint = m_moreNavigation->navigationBar()->tintColour();
    sheet->attach(tint);
    container->insertSubviewAbove(sheet, *m_contentView);
    m_customizeView = std::move(sheet);
    // A keyboard user (the focus shows where the keys are) carries on in the sheet: what had the
    // focus is under it now.
    if (Window* window = container->window(); window && window->focusedView())
        window->setFocusedView(m_customizeView.get());
}

bool TabBarController::performCommand(KeyCommand command)
{
    // Escape leaves the sheet as "Done" does, keeping the order so far.
    if (command == KeyCommand::Cancel && isCustomizing()) {
        endCustomizing();
        return true;
    }
    return ViewController::performCommand(command);
}

void TabBarController::pickCustomizingItem(std::size_t index)
{
    // An index past the screens, or no sheet, is ignored.
    if (!m_customizeView || index >= m_controllers.size())
        return;
    m_picked = int(index);
    // The slot the picked screen already has, if any, stands out too.
    auto slot = std::find(m_slots.begin(), m_slots.end(), m_controllers[index].get());
    m_tabBar->setHighlightedIndex(slot == m_slots.end() ? -1 : int(slot - m_slots.begin()));
    m_customizeView->setNeedsDisplay();
}

bool TabBarController::canDropOnSlot(int slot) const
{
    // The "More" slot stays where it is.
    int movable = hasMoreSlot() ? int(maximumSlots) - 1 : int(m_controllers.size());
    return slot >= 0 && slot < movable;
}

void TabBarController::dropOnSlot(int slot)
{
    if (!m_customizeView || m_picked < 0 || !canDropOnSlot(slot))
        return;
    // Movable slots match controller indices one for one. Example: picking F at 5 and dropping on
    // slot 1 puts F at 1 and sends B to 5, into the More list.
    std::swap(m_controllers[std::size_t(slot)], m_controllers[std::size_t(m_picked)]);
    m_picked = -1;
    m_tabBar->setHighlightedIndex(-1);
    rebuildSlots();
    // If the selected slot now holds another screen, that screen is shown.
    showSelected(m_shown);
    m_customizeView->setNeedsDisplay();
}

void TabBarController::endCustomizing()
{
    if (!m_customizeView)
        return;
    auto sheet = std::move(m_customizeView);
    // Cleared before the sheet detaches, so isCustomizing is already false.
    m_customizeView = nullptr;
    static_cast<TabCustomizeSheet&>(*sheet).detach();
    sheet->removeFromSuperview();
    m_picked = -1;
    m_tabBar->setHighlightedIndex(-1);
    // Compares the shared pointers in order, so only a reorder or a change of screens counts.
    bool changed = m_controllers != m_orderBeforeCustomizing;
    m_orderBeforeCustomizing.clear();
    if (auto delegate = m_delegate.lock())
        delegate->didEndCustomizingViewControllers(*this, m_controllers, changed);
}

Rect TabBarController::customizingItemRect(std::size_t index) const
{
    // Without a view, the grid is laid out for a width of 320.
    double width = m_contentView ? m_contentView->bounds().width() : 320;
    return TabCustomizeSheet::cellRect(index, width);
}

} // namespace kw
