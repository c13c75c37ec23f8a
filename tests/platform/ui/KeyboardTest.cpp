// The keyboard alone drives a screen: focus stepping through the controls in reading order, the
// lists and tab bars moving under the arrows, Return and space pressing, Escape and the other
// ways back, paging, refreshing, and the focus ring showing where the keyboard is.
#include "support/Screen.h"

#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBar.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/SegmentedControl.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/KeyEvent.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/web/WebView.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kw {
namespace {

using Log = std::vector<std::string>;

// A story is a web page.
class Story : public ViewController {
public:
    // The title is what App::top() reads back, so each story is named after the row or tab that
    // made it.
    explicit Story(std::string title) { setTitle(std::move(title)); }
    std::shared_ptr<WebView> page;
    void viewDidLoad() override
    {
        // The page is built in viewDidLoad, where view() exists, and fills the view's bounds at
        // load time.
        page = std::make_shared<WebView>(view()->bounds());
        view()->addSubview(page);
    }
    // The backend is cast to HeadlessWebView without a check, so this only works where the page
    // runs on that backend; the scripts it recorded show how the page was scrolled.
    const std::vector<std::string>& scripts() const { return static_cast<HeadlessWebView&>(page->backend()).scripts(); }
};

// A feed-like list: thirty rows that open a story each, an "Edit" button, a two-way switch in the
// bar, and an answer to Refresh.
class ListPage : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    // The log is shared with App and Chooser, so every button, segment, refresh and dialog event
    // lands in one ordered list that the cases compare whole.
    explicit ListPage(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {
        setTitle("List");
    }
    std::shared_ptr<TableView> table;
    std::shared_ptr<SegmentedControl> order;

    void viewDidLoad() override
    {
        // The table is made at load, sized to the view and resized with it; the paging cases
        // measure against its bounds.
        table = std::make_shared<TableView>(view()->bounds());
        table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // shared_from_this needs the page to be owned by a shared_ptr, as App's member is, and the
        // cast turns it back into a ListPage so it can serve as both data source and delegate.
        auto self = std::dynamic_pointer_cast<ListPage>(shared_from_this());
        table->setDataSource(self);
        table->setDelegate(self);
        view()->addSubview(table);
        // The button and segment actions capture their own copy of the log pointer rather than
        // this, so they keep the log alive without tying themselves to the page.
        auto log = m_log;
        // "Tab Tab Return" expects exactly {"edit"}, so this button is the second Tab stop, after
        // the segmented control on the left.
        navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("Edit", BarButtonItemStyle::Bordered, [log](BarButtonItem&) {
            log->push_back("edit");
        }));
        // The control starts on segment 0; after "Tab Right Return" the case expects index 1 and a
        // single "order 1" entry, so only one value change is logged.
        order = std::make_shared<SegmentedControl>(std::vector<std::string>{"New", "Old"});
        order->setFrame({0, 0, 90, 30});
        order->setSelectedSegmentIndex(0);
        order->addTarget(ControlEventValueChanged, [log](Control& sender) {
            log->push_back("order " + std::to_string(static_cast<SegmentedControl&>(sender).selectedSegmentIndex()));
        });
        // Set as a custom-view item, the control is the first Tab stop, ahead of the right button.
        navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(order));
    }
    // Thirty rows give indexes 0 to 29, so End rings row 29.
    int numberOfRowsInSection(TableView&, int) override { return 30; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override
    {
        // Cells are reused under the identifier "row" and a new one is made only when none is
        // free.
        auto cell = tableView.dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        // Labels are one-based: row index 4 reads "Row 5", which openStory and the Escape cases
        // check through top().
        cell->textLabel()->setText("Row " + std::to_string(indexPath.row + 1));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override
    {
        // The push is animated, which is why the helpers and App::press wait half a second before
        // reading the top of the stack.
        navigationController()->pushViewController(std::make_shared<Story>("Row " + std::to_string(indexPath.row + 1)), true);
    }
    // Only Refresh is handled here, and it is logged; any other command goes to the base class.
    // Story has no such override, which is why F5 over a story logs nothing.
    bool performCommand(KeyCommand command) override
    {
        if (command != KeyCommand::Refresh)
            return ViewController::performCommand(command);
        m_log->push_back("refresh");
        return true;
    }

private:
    std::shared_ptr<Log> m_log;
};

// Sheet and alert choices go into the log as indexes with separate prefixes. The cases expect
// "sheet 2" for Escape on a sheet with Mail and Copy Link before Cancel, and "alert 0" or "alert
// 1" for Cancel or Retry.
class Chooser : public ActionSheetDelegate, public AlertViewDelegate {
public:
    explicit Chooser(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {
    }
    void clickedButtonAtIndex(ActionSheet&, int index) override { m_log->push_back("sheet " + std::to_string(index)); }
    void clickedButtonAtIndex(AlertView&, int index) override { m_log->push_back("alert " + std::to_string(index)); }

private:
    std::shared_ptr<Log> m_log;
};

// The app in small: three tabs, the first a stack over the list.
struct App {
    test::Screen screen;
    // Members are initialised in declaration order: log before list, list before stack, and stack
    // before tabs. Each constructor therefore receives a live pointer, and reordering these lines
    // would pass empty ones.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<ListPage> list = std::make_shared<ListPage>(log);
    std::shared_ptr<NavigationController> stack = std::make_shared<NavigationController>(list);
    std::shared_ptr<TabBarController> tabs = std::make_shared<TabBarController>();
    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>(log);
    std::shared_ptr<ActionSheet> sheet;

    // The stack is tab 0, so the list is what the keyboard meets first; settle() finishes loading
    // and layout before any case presses a key.
    App()
    {
        stack->setTitle("Feed");
        auto second = std::make_shared<Story>("Photos");
        auto third = std::make_shared<Story>("About");
        tabs->setViewControllers({stack, second, third});
        screen->window()->setRootViewController(tabs);
        screen->settle();
    }
    Window& window() { return *screen->window(); }
    // Key names are split on whitespace, so a combination like "shift+Tab" must contain no spaces;
    // each name goes to the screen one by one.
    void press(const std::string& keys)
    {
        std::istringstream words(keys);
        std::string key;
        while (words >> key) {
            screen->pressKey(key);
            // Slides and fades end between key presses, as they do between a person's.
            screen->wait(0.5);
        }
    }
    // Row index 4 is selected without animation and the delegate is called directly, so "Row 5" is
    // pushed just as a tap would push it; the wait lets the push finish.
    void openStory()
    {
        list->table->selectRowAtIndexPath(IndexPath::forRow(4, 0), false, TableViewScrollPosition::None);
        list->didSelectRowAtIndexPath(*list->table, IndexPath::forRow(4, 0));
        screen->wait(0.5);
    }
    // The sheet is kept in a member so a case can check afterwards that it is no longer visible;
    // it is shown over whatever controller is on top of the stack.
    void showSheet()
    {
        sheet = ActionSheet::create("Share", chooser, "Cancel", std::nullopt, {"Mail", "Copy Link"});
        sheet->showInView(*stack->topViewController()->view());
        screen->wait(0.5);
    }
    void showAlert()
    {
        // The alert is not kept; its result is read only from the log.
        AlertView::create("Gone", "The story is gone.", chooser, "Cancel", {"Retry"})->show();
        screen->wait(0.5);
    }
    // "?" stands in when the top controller has no title.
    std::string top() { return stack->topViewController()->title().value_or("?"); }
    // The cast is unchecked and holds only while a Story is on top, as after openStory.
    Story& story() { return static_cast<Story&>(*stack->topViewController()); }
    // "right" gives the right item's view; any other string gives the left one.
    View* barButton(const char* side)
    {
        auto* bar = stack->navigationBar().get();
        return std::string(side) == "right" ? bar->rightItemView().get() : bar->leftItemView().get();
    }
};

// Each case builds its own App, runs its setup, clears the log, presses its keys and checks the
// result, so no case sees another's focus or scroll.
TEST(Keyboard, KeysDriveAScreen)
{
    struct Case {
        const char* what;
        std::function<void(App&)> before;
        const char* keys;
        std::function<void(App&)> expect;
    };
    // Cases that need no setup start on the list with nothing focused.
    auto nothing = [](App&) { };
    const Case cases[] = {
        {"Tab starts at the first control in reading order: the bar's left item", nothing, "Tab",
         [](App& app) { EXPECT_EQ(app.window().focusedView(), app.list->order.get()); }},
        {"Tab goes on along the bar, then to the list, then to the tab bar", nothing, "Tab Tab",
         [](App& app) { EXPECT_EQ(app.window().focusedView(), app.barButton("right")); }},
        {"the list takes the focus on its first row", nothing, "Tab Tab Tab",
         [](App& app) {
             // Focus moves into the table as a view, and the table separately tracks row 0 as the
             // ringed row.
             EXPECT_EQ(app.window().focusedView(), app.list->table.get());
             EXPECT_EQ(app.list->table->focusedRow(), IndexPath::forRow(0, 0));
         }},
        {"Shift+Tab from nothing starts at the last control", nothing, "shift+Tab",
         [](App& app) { EXPECT_EQ(app.window().focusedView(), app.tabs->tabBar().get()); }},
        {"Shift+Tab steps back", nothing, "Tab Tab shift+Tab",
         [](App& app) { EXPECT_EQ(app.window().focusedView(), app.list->order.get()); }},
        {"Tab past the last control lets the focus go (to the window around the screen)", nothing, "shift+Tab Tab",
         [](App& app) { EXPECT_EQ(app.window().focusedView(), nullptr); }},
        {"Down with nothing focused picks the list's first row, Down again the next", nothing, "Down Down Down",
         [](App& app) { EXPECT_EQ(app.list->table->focusedRow(), IndexPath::forRow(2, 0)); }},
        {"Up stops at the first row", nothing, "Down Down Up Up Up",
         [](App& app) { EXPECT_EQ(app.list->table->focusedRow(), IndexPath::forRow(0, 0)); }},
        {"the list scrolls to keep the ringed row in sight", nothing, "Down End",
         [](App& app) {
             // After one Down rings row 0, End jumps to row 29. The center of that row must lie
             // inside the table's bounds, so the table scrolled to show it.
             auto& table = *app.list->table;
             EXPECT_EQ(table.focusedRow(), IndexPath::forRow(29, 0));
             EXPECT_TRUE(table.bounds().contains(table.rectForRowAtIndexPath(IndexPath::forRow(29, 0)).center()));
         }},
        {"Return opens the ringed row", nothing, "Down Down Return",
         [](App& app) { EXPECT_EQ(app.top(), "Row 2"); }},
        {"space opens it too", nothing, "Down space",
         [](App& app) { EXPECT_EQ(app.top(), "Row 1"); }},
        {"Return presses a focused bar button", nothing, "Tab Tab Return",
         [](App& app) { EXPECT_EQ(*app.log, Log{"edit"}); }},
        {"Right and Return choose a segment", nothing, "Tab Right Return",
         [](App& app) {
             // The segment changes only when Return is pressed on it, and the log must show that
             // change once.
             EXPECT_EQ(app.list->order->selectedSegmentIndex(), 1);
             EXPECT_EQ(*app.log, Log{"order 1"});
         }},
        {"Left and Right move along the tab bar, Return selects the tab", nothing, "shift+Tab Right Right Left Return",
         [](App& app) { EXPECT_EQ(app.tabs->selectedIndex(), 1); }},
        {"Escape goes back from a story", [](App& app) { app.openStory(); }, "Escape",
         [](App& app) { EXPECT_EQ(app.top(), "List"); }},
        {"Alt+Left goes back", [](App& app) { app.openStory(); }, "alt+Left",
         [](App& app) { EXPECT_EQ(app.top(), "List"); }},
        {"BackSpace goes back outside text", [](App& app) { app.openStory(); }, "BackSpace",
         [](App& app) { EXPECT_EQ(app.top(), "List"); }},
        {"Escape at the bottom of a stack changes nothing", nothing, "Escape",
         [](App& app) {
             // Escape with only the list on the stack neither pops nor switches tab.
             EXPECT_EQ(app.top(), "List");
             EXPECT_EQ(app.tabs->selectedIndex(), 0);
         }},
        {"Escape cancels a sheet, and the story stays", [](App& app) { app.openStory(), app.showSheet(); }, "Escape",
         [](App& app) {
             // Escape counts as Cancel, the third button, so index 2 is logged, and the story
             // under the sheet is not popped.
             EXPECT_EQ(*app.log, Log{"sheet 2"});
             EXPECT_FALSE(app.sheet->isVisible());
             EXPECT_EQ(app.top(), "Row 5");
         }},
        {"a second Escape then goes back", [](App& app) { app.openStory(), app.showSheet(); }, "Escape Escape",
         [](App& app) { EXPECT_EQ(app.top(), "List"); }},
        {"Tab stays inside a sheet and Return presses its button", [](App& app) { app.showSheet(); }, "Tab Return",
         [](App& app) { EXPECT_EQ(*app.log, Log{"sheet 0"}); }},
        {"Escape cancels an alert", [](App& app) { app.openStory(), app.showAlert(); }, "Escape",
         [](App& app) {
             // For the alert, Cancel is index 0 and Retry is 1.
             EXPECT_EQ(*app.log, Log{"alert 0"});
             EXPECT_EQ(app.top(), "Row 5");
         }},
        {"Tab reaches an alert's buttons side by side; keys behind it do nothing", [](App& app) { app.showAlert(); },
         "Down F5 Tab Tab Return",
         [](App& app) {
             // While the alert is up, Down neither rings a row nor logs a refresh: the log holds
             // only the alert's answer.
             EXPECT_EQ(*app.log, Log{"alert 1"});
             EXPECT_EQ(app.list->table->focusedRow(), std::nullopt);
         }},
        {"Page Down scrolls a page less a line, Page Up back", nothing, "Page_Down",
         [](App& app) {
             // One page is the visible height less 40, so a table 400 high would scroll to 360.
             auto& table = *app.list->table;
             EXPECT_DOUBLE_EQ(table.contentOffset().y, table.bounds().height() - 40);
         }},
        {"space scrolls when nothing is focused", nothing, "space space shift+space",
         [](App& app) {
             auto& table = *app.list->table;
             // Two pages down and one back up leave the same offset as a single Page Down.
             EXPECT_DOUBLE_EQ(table.contentOffset().y, table.bounds().height() - 40);
         }},
        {"a story's page scrolls by pages too", [](App& app) { app.openStory(); }, "Page_Down space Page_Up",
         [](App& app) {
             // Each key that scrolls the page runs one script, so three keys must give three
             // scripts.
             auto& scripts = app.story().scripts();
             ASSERT_EQ(scripts.size(), 3u);
             // Page Down and space both scroll forward with the same script, which the next line
             // checks; Page Up uses the negated form.
             EXPECT_NE(scripts[0].find("scrollBy(0, Math.max"), std::string::npos) << scripts[0];
             EXPECT_EQ(scripts[1], scripts[0]);
             EXPECT_NE(scripts[2].find("scrollBy(0, -Math.max"), std::string::npos) << scripts[2];
         }},
        {"Ctrl+R refreshes the screen on top", nothing, "ctrl+r",
         [](App& app) { EXPECT_EQ(*app.log, Log{"refresh"}); }},
        {"F5 does too, whatever is focused", nothing, "Down Down F5",
         [](App& app) { EXPECT_EQ(*app.log, Log{"refresh"}); }},
        {"a story without refreshing ignores F5", [](App& app) { app.openStory(); }, "F5",
         [](App& app) { EXPECT_TRUE(app.log->empty()); }},
    };
    // SCOPED_TRACE labels every failure with the case's description and keys.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.keys);
        App app;
        c.before(app);
        // The log is cleared after setup so entries made by openStory or showSheet do not count
        // against the case.
        app.log->clear();
        app.press(c.keys);
        c.expect(app);
    }
}

// Seven screens: four tabs and "More", whose list's "Edit" opens the sheet that rearranges them.
struct ManyTabs : public TabBarControllerDelegate {
    test::Screen screen;
    std::shared_ptr<TabBarController> tabs = std::make_shared<TabBarController>();
    // The value stays empty while customizing is under way and holds the delegate's didChange once
    // it ends.
    std::optional<bool> changed;

    ManyTabs()
    {
        std::vector<std::shared_ptr<ViewController>> screens;
        for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) {
            screens.push_back(std::make_shared<ViewController>());
            screens.back()->setTitle(name);
        }
        tabs->setViewControllers(screens);
        screen->window()->setRootViewController(tabs);
        // Index 4 lies past the four tabs that fit, and the first Tab then lands on the "More"
        // list's Edit button, so "More" is the screen on show.
        tabs->setSelectedIndex(4);
        screen->settle();
    }
    // The controller calls this when customizing ends, whether by Done or by Escape.
    void didEndCustomizingViewControllers(TabBarController&, const std::vector<std::shared_ptr<ViewController>>&,
                                          bool didChange) override
    {
        changed = didChange;
    }
    Window& window() { return *screen->window(); }
    // The sheet lies over the content, under the tab bar.
    View* sheet() { return tabs->isCustomizing() ? tabs->view()->subviews()[1].get() : nullptr; }
    // Done is the right item of the sheet's first subview, a NavigationBar. This is valid only
    // while customizing, because sheet() is null otherwise.
    View* done() { return static_cast<NavigationBar&>(*sheet()->subviews().front()).rightItemView().get(); }
    // Titles are joined in tab order, so the starting order reads "ABCDEFG".
    std::string order()
    {
        std::string names;
        for (auto& controller : tabs->viewControllers())
            names += controller->title().value_or("?");
        return names;
    }
};

// The keyboard alone rearranges the tabs: "Edit" by Tab and Return opens the sheet with the focus
// in its grid of icons; arrows choose an icon, Return picks it and the focus goes to the tab bar,
// where Left, Right and Return drop it on a slot and the focus comes back for the next icon.
TEST(Keyboard, TheConfigureSheetRearrangesTheTabs)
{
    enum class Focus { Icons, TabBar, Done, Nothing };
    struct Case {
        const char* keys;
        const char* order;
        // The picked index is -1 when no icon is picked up.
        int picked;
        Focus focus;
        // The ringed icon, when the icons have the focus.
        int ringOn;
        bool customizing;
    };
    // The icons sit four to a row: Right Right moves 0 to 2 and Down reaches 6. From 3, Down finds
    // no 7 and stops on 6. Picking G and moving Left twice from More's slot 4 drops it on slot 2,
    // so G and C trade places.
    const Case cases[] = {
        {"", "ABCDEFG", -1, Focus::Icons, 0, true},
        {"Right Right Down", "ABCDEFG", -1, Focus::Icons, 6, true},
        {"Right Right Right Down", "ABCDEFG", -1, Focus::Icons, 6, true}, // the row below is short
        {"Down Down Up Right", "ABCDEFG", -1, Focus::Icons, 1, true},
        {"Up Left", "ABCDEFG", -1, Focus::Icons, 0, true},
        {"Right Right Right Right Right Right Right Right", "ABCDEFG", -1, Focus::Icons, 6, true},
        // G has no slot: the ring on the bar starts on the selected "More", which takes nothing.
        {"Right Right Down Return", "ABCDEFG", 6, Focus::TabBar, -1, true},
        {"Right Right Down Return Return", "ABCDEFG", 6, Focus::TabBar, -1, true},
        {"Right Right Down Return Left Left Return", "ABGDEFC", -1, Focus::Icons, 6, true},
        {"Down space Left Left Left Left space", "EBCDAFG", -1, Focus::Icons, 4, true},
        // B's own slot stands out; the ring starts there.
        {"Right Return Right Return", "ACBDEFG", -1, Focus::Icons, 1, true},
        {"Tab", "ABCDEFG", -1, Focus::TabBar, -1, true},
        {"shift+Tab", "ABCDEFG", -1, Focus::Done, -1, true},
        {"shift+Tab shift+Tab", "ABCDEFG", -1, Focus::Nothing, -1, true},
        {"shift+Tab Return", "ABCDEFG", -1, Focus::Nothing, -1, false},
        {"Escape", "ABCDEFG", -1, Focus::Nothing, -1, false},
        // Escape keeps what was done, as "Done" does.
        {"Down Return Left Left Left Left Return Escape", "EBCDAFG", -1, Focus::Nothing, -1, false},
        // The bar stays, and keeps the focus.
        {"Down Return Escape", "ABCDEFG", -1, Focus::TabBar, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The fixture is held by a shared_ptr because the delegate is passed as a shared pointer.
        auto app = std::make_shared<ManyTabs>();
        // The delegate is set before customizing starts, so the ending is recorded in changed.
        app->tabs->setDelegate(app);
        // "Edit" is the first stop on the "More" list.
        app->screen->pressKey("Tab");
        // ASSERT stops this case early if Edit is not the first stop, since every later key
        // depends on it.
        ASSERT_EQ(app->window().focusedView(), app->tabs->moreNavigationController()->navigationBar()->rightItemView().get());
        app->screen->pressKey("Return");
        ASSERT_TRUE(app->tabs->isCustomizing());
        // Nothing under the sheet takes the focus.
        EXPECT_EQ(app->window().focusableViews(), (std::vector<View*>{app->done(), app->sheet(), app->tabs->tabBar().get()}));

        // Unlike App::press, keys here are pressed with no waits, and a single settle() at the end
        // finishes any motion.
        std::istringstream words(c.keys);
        for (std::string key; words >> key;)
            app->screen->pressKey(key);
        app->screen->settle();

        EXPECT_EQ(app->order(), c.order);
        EXPECT_EQ(app->tabs->pickedCustomizingItem(), c.picked);
        EXPECT_EQ(app->tabs->isCustomizing(), c.customizing);
        // While customizing, changed must be empty. Once it ends, changed is true only if the
        // order differs from "ABCDEFG": the swap then Escape case gives true, and a bare Escape
        // gives false.
        EXPECT_EQ(app->changed, c.customizing ? std::nullopt : std::optional<bool>(c.order != std::string("ABCDEFG")));
        View* focused = app->window().focusedView();
        switch (c.focus) {
        case Focus::Icons: {
            ASSERT_EQ(focused, app->sheet());
            // The ring's rect is converted into the tab controller's view, where it is tested
            // against the item rects.
            Rect ring = focused->convertRectTo(focused->focusRingRect(), app->tabs->view().get());
            EXPECT_TRUE(ring.contains(app->tabs->customizingItemRect(std::size_t(c.ringOn)).center()));
            // The ring must cover only its own icon, so the test checks that it misses icon 1 when
            // ringOn is 0, and icon 0 otherwise.
            EXPECT_FALSE(ring.contains(app->tabs->customizingItemRect(std::size_t(c.ringOn == 0 ? 1 : 0)).center()));
            break;
        }
        case Focus::TabBar:
            EXPECT_EQ(focused, app->tabs->tabBar().get());
            break;
        case Focus::Done:
            EXPECT_EQ(focused, app->done());
            break;
        case Focus::Nothing:
            EXPECT_EQ(focused, nullptr);
            break;
        }
    }
}

TEST(Keyboard, TheFocusRingShowsOnTheFocusedRowAndGoesWithATouch)
{
    App app;
    auto& table = *app.list->table;
    // Converting to nullptr gives row 1's rect in window coordinates, the space in which screen
    // pixels are read.
    Rect row = table.convertRectTo(table.rectForRowAtIndexPath(IndexPath::forRow(1, 0)), nullptr);
    // The ring runs along the row just inside its edge.
    Point edge{row.minX() + 2, row.midY()};
    // This pixel is read before any key, so it shows the row without a ring.
    std::uint32_t before = app.screen.pixel(edge.x, edge.y);
    // The pixel is unpacked with red at bit 24, green at 16 and blue at 8, ignoring the low byte.
    // Each channel must lie within 40 of the ring colour scaled to 0 to 255.
    auto isRing = [](std::uint32_t pixel) {
        Colour ring = View::focusRingColour();
        auto channel = [&](int shift) { return int((pixel >> shift) & 0xff); };
        return std::abs(channel(24) - int(ring.r * 255)) < 40 && std::abs(channel(16) - int(ring.g * 255)) < 40
               && std::abs(channel(8) - int(ring.b * 255)) < 40;
    };
    EXPECT_FALSE(isRing(before));

    // The first Down rings row 0 and the second rings row 1, the row measured above.
    app.press("Down Down");
    EXPECT_TRUE(isRing(app.screen.pixel(edge.x, edge.y)));
    // The row above is not ringed.
    EXPECT_FALSE(isRing(app.screen.pixel(edge.x, row.minY() - row.height() / 2)));

    // A touch takes over from the keyboard.
    app.screen->tap({160, 42});
    // After a tap, no view keeps keyboard focus, and the ring is no longer drawn.
    EXPECT_EQ(app.window().focusedView(), nullptr);
    EXPECT_FALSE(isRing(app.screen.pixel(edge.x, edge.y)));
}

TEST(Keyboard, KeyNamesReadAsAStepsFileWritesThem)
{
    struct Case {
        const char* text;
        std::optional<KeyEvent> key;
    };
    const Case cases[] = {
        {"Escape", KeyEvent{"Escape", KeyModifierNone}},
        {"ctrl+Left", KeyEvent{"Left", KeyModifierControl}},
        {"Control+Shift+Tab", KeyEvent{"Tab", KeyModifierControl | KeyModifierShift}},
        {"ctrl+A", KeyEvent{"a", KeyModifierControl}},
        {"alt+Left", KeyEvent{"Left", KeyModifierAlt}},
        {"Page_Down", KeyEvent{"Page_Down", KeyModifierNone}},
        {"ctrl+plus", KeyEvent{"plus", KeyModifierControl}},
        {"hyper+x", std::nullopt},
        {"ctrl+", std::nullopt},
        {"", std::nullopt},
        {"Esc ape", std::nullopt},
    };
    // Modifiers may be written short or long, as ctrl or Control. A single letter reads as lower
    // case, so "ctrl+A" gives "a". An unknown modifier, a missing key, empty text or a space
    // inside the name gives no event.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KeyEvent::parse(c.text), c.key);
    }
}

} // namespace
} // namespace kw
