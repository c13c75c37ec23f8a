/*
 * Tests a scroll view and a table view by driving a simulated screen with touches, drags, pinches
 * and waits, then checking offsets, delegate callbacks, cell creation and reuse, selection,
 * editing and drawn pixels. Each fixture puts one view in the screen's window with a
 * ScrollRecorder as its delegate. ScrollRecorder serves as both scroll and table delegate and logs
 * callbacks in the order they arrive. Rows is the table's data source: it hands out LoggingCell
 * rows through the table's reuse queue and counts what it is asked for. Each test builds its own
 * fixture, lets time pass with the screen's wait calls and checks state between them.
 */
#include "support/Screen.h"
#include "support/TempFolder.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewCell.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kw {
namespace {

// Records what a scroll view tells its delegate, with the offsets seen while a finger was down.
class ScrollRecorder : public TableViewDelegate {
public:
    // Delegate calls in arrival order, with consecutive didScroll calls merged into one entry by
    // note; tests often check only the last entry.
    std::vector<std::string> log;
    // Filled only by didScroll calls made while isDragging is true, so offsets reached while
    // decelerating or animating are left out.
    std::vector<Point> offsetsWhileDragging;
    // Handed back unchanged from viewForZoomingInScrollView; it stays null unless a test sets it.
    std::shared_ptr<View> zoomView;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> accessoryTaps;
    // Empty until a zoom ends, then holds the scale from the latest didEndZooming call.
    std::optional<double> zoomEndedAt;

    // Only didScroll repeats are merged: didScroll, didScroll, didEndDragging logs two entries,
    // while two willBeginDragging calls in a row would log two.
    void note(const std::string& entry)
    {
        // Runs of scrolls collapse into one entry, so the order reads plainly.
        if (entry == "didScroll" && !log.empty() && log.back() == entry)
            return;
        log.push_back(entry);
    }

    void scrollViewDidScroll(ScrollView& view) override
    {
        note("didScroll");
        // The scroll is logged before this check, so it appears in the log whether or not a finger
        // is down.
        if (view.isDragging())
            offsetsWhileDragging.push_back(view.contentOffset());
    }
    void scrollViewWillBeginDragging(ScrollView&) override { note("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        // The flag picks the entry name, which lets tests tell a release that flings from one that
        // stops dead.
        note(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { note("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { note("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { note("didEndScrollingAnimation"); }
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomView; }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override { zoomEndedAt = scale; }

    void didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override { selected.push_back(indexPath); }
    void accessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& indexPath) override
    {
        accessoryTaps.push_back(indexPath);
    }
};

// A view that records the touch phases it is sent.
class TouchLog : public View {
public:
    using View::View;
    std::vector<std::string> phases;

    void touchesBegan(const TouchList&, const Event&) override { phases.push_back("began"); }
    void touchesMoved(const TouchList&, const Event&) override
    {
        // Consecutive moves collapse into one "moved", so the expected phase lists don't depend on
        // how many move events arrive.
        if (phases.empty() || phases.back() != "moved")
            phases.push_back("moved");
    }
    void touchesEnded(const TouchList&, const Event&) override { phases.push_back("ended"); }
    void touchesCancelled(const TouchList&, const Event&) override { phases.push_back("cancelled"); }
};

// A row that also records its touches, as a list's own cells do for their feedback.
class LoggingCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    std::vector<std::string> phases;
    // Counts prepareForReuse calls, so a value above zero means the table handed this cell out
    // again after it left the screen.
    int reuses = 0;

    void touchesBegan(const TouchList&, const Event&) override { phases.push_back("began"); }
    // Rows check that the list took their highlight off before telling them.
    void touchesCancelled(const TouchList&, const Event&) override
    {
        // If the highlight were still on when the cancel arrives, the entry would read "cancelled
        // while highlighted" and the tests comparing phases would fail.
        phases.push_back(isHighlighted() ? "cancelled while highlighted" : "cancelled");
    }
    void touchesEnded(const TouchList&, const Event&) override { phases.push_back("ended"); }
    void prepareForReuse() override
    {
        // The base reset runs first, then the count goes up.
        TableViewCell::prepareForReuse();
        ++reuses;
    }
};

// Rows "Row n" in one section (or more), counting the cells it makes and each row it is asked for.
class Rows : public TableViewDataSource {
public:
    // Every section reports the same number of rows.
    explicit Rows(int count, int sections = 1)
        : rows(count)
        , sectionCount(sections)
    {
    }
    // Read again on each numberOfRowsInSection call, so changing it before reloadData changes the
    // list's length.
    int rows;
    int sectionCount;
    int created = 0;
    // How many times cellForRowAtIndexPath ran for each index path; a path never asked for has no
    // entry at all.
    std::map<IndexPath, int> asked;
    // Sections without an entry get an empty title.
    std::map<int, std::string> titles;
    // Runs after the text is set, on new and reused cells alike, so whatever it sets is applied
    // again each time a row is configured.
    std::function<void(TableViewCell&, const IndexPath&)> configure;
    std::vector<std::pair<TableViewCellEditingStyle, IndexPath>> commits;

    void commitEditingStyle(TableView&, TableViewCellEditingStyle style, const IndexPath& indexPath) override
    {
        commits.emplace_back(style, indexPath);
    }

    int numberOfSectionsInTableView(TableView&) override { return sectionCount; }
    int numberOfRowsInSection(TableView&, int) override { return rows; }
    std::string titleForHeaderInSection(TableView&, int section) override
    {
        auto found = titles.find(section);
        return found == titles.end() ? std::string() : found->second;
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        ++asked[indexPath];
        // A cell is made only when the reuse queue is empty; the new cell gets the same "row"
        // identifier, so it can later come back out of the queue.
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            // Every cell is a LoggingCell, which is what lets the fixtures and tests static_cast
            // table cells back to it.
            cell = std::make_shared<LoggingCell>(TableViewCellStyle::Default, "row");
            ++created;
        }
        cell->textLabel()->setText("Row " + std::to_string(indexPath.row));
        if (configure)
            configure(*cell, indexPath);
        return cell;
    }
};

struct ScrollFixture {
    test::Screen screen;
    // 320 by 480 points at the window's origin, so window points and the scroll view's own frame
    // coincide.
    std::shared_ptr<ScrollView> scrollView = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
    std::shared_ptr<ScrollRecorder> recorder = std::make_shared<ScrollRecorder>();

    // The content size and delegate are set before the view joins the window, and settle then runs
    // pending work before a test starts.
    explicit ScrollFixture(Size content)
    {
        scrollView->setContentSize(content);
        scrollView->setDelegate(recorder);
        screen->window()->addSubview(scrollView);
        screen->settle();
    }

    // A finger moving in even steps at 60 a second, left down.
    void moveFinger(Point from, Point to, int steps)
    {
        // Counting from 1 puts the first move one step from the start and the last exactly on the
        // end: 100 to 300 in 20 steps is 10 points every 1/60 s. The caller presses and lifts the
        // finger itself.
        for (int i = 1; i <= steps; ++i) {
            screen->wait(1.0 / 60);
            screen->touchMove(from + (to - from) * (double(i) / steps));
        }
    }
};

struct TableFixture {
    test::Screen screen;
    // The table starts 20 points down the window, so window y is table y plus 20 while the content
    // offset is zero.
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{0, 20, 320, 460});
    std::shared_ptr<Rows> rows;
    std::shared_ptr<ScrollRecorder> recorder = std::make_shared<ScrollRecorder>();

    explicit TableFixture(int count)
        : rows(std::make_shared<Rows>(count))
    {
        table->setDataSource(rows);
        table->setDelegate(recorder);
        screen->window()->addSubview(table);
        screen->settle();
        // Forces layout so visible rows have cells before a test asks for them.
        table->layoutIfNeeded();
    }

    // The window point in the middle of a row as it is on screen now.
    Point centreOf(const IndexPath& indexPath) const
    {
        // The rect is in content coordinates; converting to the window takes the current offset
        // and the 20-point top into account.
        Rect rect = table->rectForRowAtIndexPath(indexPath);
        return table->convertPointTo(rect.center(), nullptr);
    }
    LoggingCell& cell(const IndexPath& indexPath) const
    {
        auto cell = table->cellForRowAtIndexPath(indexPath);
        EXPECT_NE(cell, nullptr);
        // The cast holds because Rows only makes LoggingCell cells.
        return static_cast<LoggingCell&>(*cell);
    }
};

TEST(ScrollView, PullingPastTheTopGivesNegativeOffsetsThenBouncesBack)
{
    ScrollFixture f({320, 1000});
    // A 200-point pull down from the top of content that is longer than the screen.
    f.screen->touchDown({160, 100});
    f.moveFinger({160, 100}, {160, 300}, 20);

    // The first 10-odd points tell a drag from a tap; the rest pull at half speed past the top.
    EXPECT_TRUE(f.scrollView->isDragging());
    // With about 10 points spent on telling a drag from a tap, the remaining 190 at half speed
    // give about -95.
    EXPECT_NEAR(f.scrollView->contentOffset().y, -95, 5);
    ASSERT_FALSE(f.recorder->offsetsWhileDragging.empty());
    EXPECT_LT(f.recorder->offsetsWhileDragging.back().y, -65);

    f.screen->touchUp({160, 300});
    // Releasing past the top starts a deceleration that carries the offset back toward 0.
    EXPECT_TRUE(f.scrollView->isDecelerating());
    f.screen->wait(0.2);
    // A sample 0.2 s after release has to lie between the pulled offset and the resting one.
    double halfWay = f.scrollView->contentOffset().y;
    EXPECT_GT(halfWay, -95);
    EXPECT_LT(halfWay, 0);
    f.screen->wait(0.5);

    EXPECT_EQ(f.scrollView->contentOffset(), (Point{0, 0}));
    // Merged didScroll entries keep this list short: one run while dragging and one while
    // springing back.
    EXPECT_EQ(f.recorder->log, (std::vector<std::string>{"willBeginDragging", "didScroll", "didEndDragging(decelerate)",
                                                         "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
}

TEST(ScrollView, AContentInsetChangesWhereTheContentRests)
{
    ScrollFixture f({320, 1000});
    // What a list does while it refreshes: the header above the content stays in view.
    Animation::animate({"refreshInset", 0.2}, [&] { f.scrollView->setContentInset({60, 0, 0, 0}); });
    f.screen->wait(0.1);
    EXPECT_NEAR(f.scrollView->contentInset().top, 30, 8);
    f.screen->wait(0.2);
    EXPECT_EQ(f.scrollView->contentInset().top, 60);

    // The drag arguments are the finger path, its duration and the time it is held still before
    // lifting.
    f.screen->drag({{160, 100}, {160, 300}}, 0.4, 0.2);
    f.screen->wait(1);
    // The pull ends resting at minus the top inset rather than at 0, which keeps the header in
    // view.
    EXPECT_EQ(f.scrollView->contentOffset().y, -60);
}

TEST(ScrollView, AFlingGlidesOnAndStopsInsideTheContent)
{
    struct Case {
        const char* name;
        double contentHeight;
        double dragDistance;
        bool endsAtBottom;
    };
    for (const Case& c : {Case{"long content", 20000, 300, false}, Case{"short content hits the end", 800, 200, true}}) {
        SCOPED_TRACE(c.name);
        ScrollFixture f({320, c.contentHeight});
        // A 0.1 s drag with no hold releases with speed, so the view flings.
        f.screen->drag({{160, 420}, {160, 420 - c.dragDistance}}, 0.1);
        double atRelease = f.scrollView->contentOffset().y;
        EXPECT_EQ(f.recorder->log.back(), "willBeginDecelerating");

        f.screen->wait(0.2);
        // Still moving the same way as the finger 0.2 s after release.
        EXPECT_GT(f.scrollView->contentOffset().y, atRelease);
        // Six seconds is enough for either case to stop.
        f.screen->wait(6);
        double rest = f.scrollView->contentOffset().y;
        EXPECT_FALSE(f.scrollView->isDecelerating());
        EXPECT_EQ(f.recorder->log.back(), "didEndDecelerating");
        EXPECT_GE(rest, 0);
        EXPECT_LE(rest, f.scrollView->maximumContentOffset().y);
        if (c.endsAtBottom) {
            // Short content has a small limit, so the fling reaches it and stops exactly there.
            EXPECT_EQ(rest, f.scrollView->maximumContentOffset().y);
        }
        f.screen->wait(1);
        // Once stopped, the offset doesn't drift.
        EXPECT_EQ(f.scrollView->contentOffset().y, rest);
    }
}

TEST(ScrollView, AFingerThatStopsBeforeLiftingDoesNotFling)
{
    ScrollFixture f({320, 5000});
    // Holding 0.3 s after the move leaves almost no speed at release, so the drag ends without
    // decelerating.
    f.screen->drag({{160, 400}, {160, 200}}, 0.2, 0.3);
    EXPECT_EQ(f.recorder->log.back(), "didEndDragging");
    double rest = f.scrollView->contentOffset().y;
    f.screen->wait(1);
    EXPECT_EQ(f.scrollView->contentOffset().y, rest);
}

TEST(ScrollView, PagingSnapsToWholePages)
{
    struct Case {
        const char* name;
        double startPage;
        double distance; // finger leftwards, points
        double duration;
        double hold;
        double expectedPage;
    };
    // Pages are 320 points wide. A 200-point drag is past half a page and goes on; 120 points is
    // not and falls back. The 60-point flick takes only 0.05 s, and its speed alone turns the
    // page. On page 4, the last one, there is nothing further to go to.
    for (const Case& c : {
             Case{"a short slow drag falls back", 1, 120, 1.0, 0.2, 1},
             Case{"past half way goes on", 1, 200, 1.0, 0.2, 2},
             Case{"back past half way", 1, -200, 1.0, 0.2, 0},
             Case{"a quick flick turns one page", 1, 60, 0.05, 0, 2},
             Case{"never past the last page", 4, 200, 1.0, 0.2, 4},
         }) {
        SCOPED_TRACE(c.name);
        ScrollFixture f({320 * 5, 480});
        f.scrollView->setPagingEnabled(true);
        // Set without animation, so the drag starts from an exact page boundary.
        f.scrollView->setContentOffset({320 * c.startPage, 0});
        // Leftward drags start near the right edge and rightward ones near the left, so the finger
        // stays on screen.
        double from = c.distance > 0 ? 280 : 40;
        f.screen->drag({{from, 200}, {from - c.distance, 200}}, c.duration, c.hold);
        f.screen->wait(1);
        EXPECT_EQ(f.scrollView->contentOffset(), (Point{320 * c.expectedPage, 0}));
        // Even a drag that falls back settles through deceleration to the page.
        EXPECT_EQ(f.recorder->log.back(), "didEndDecelerating");
    }
}

TEST(ScrollView, ContentGetsTouchesUntilTheFingerScrolls)
{
    ScrollFixture f({320, 2000});
    // Content occupies y 100 to 200, so the tap at 150 lands on it.
    auto content = std::make_shared<TouchLog>(Rect{0, 100, 320, 100});
    f.scrollView->addSubview(content);

    f.screen->tap({160, 150});
    EXPECT_EQ(content->phases, (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(f.scrollView->contentOffset().y, 0);

    content->phases.clear();
    f.screen->touchDown({160, 150});
    EXPECT_EQ(content->phases, (std::vector<std::string>{"began"}));
    // Five points is below the drag threshold, so the content keeps getting the touch.
    f.moveFinger({160, 150}, {160, 155}, 2);
    EXPECT_FALSE(f.scrollView->isDragging());
    // Moving on past the threshold turns the touch into a scroll; from then on the content no
    // longer gets it.
    f.moveFinger({160, 155}, {160, 100}, 5);
    EXPECT_TRUE(f.scrollView->isDragging());
    f.screen->touchUp({160, 100});
    // The lift reaches the content as a cancel, not an end, because the scroll view took the touch
    // over.
    EXPECT_EQ(content->phases, (std::vector<std::string>{"began", "moved", "cancelled"}));
    EXPECT_GT(f.scrollView->contentOffset().y, 0);
}

TEST(ScrollView, AButtonOnTheContentTakesTapsButNotDrags)
{
    ScrollFixture f({320, 2000});
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame({100, 100, 80, 80});
    int taps = 0;
    button->addTarget(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    f.scrollView->addSubview(button);

    // A tap inside the button's frame fires the TouchUpInside action once.
    f.screen->tap({140, 140});
    EXPECT_EQ(taps, 1);

    f.screen->touchDown({140, 140});
    EXPECT_TRUE(button->isHighlighted());
    // An 80-point drag starting on the button turns into a scroll.
    f.moveFinger({140, 140}, {140, 60}, 8);
    EXPECT_FALSE(button->isHighlighted());
    f.screen->touchUp({140, 60});
    EXPECT_EQ(taps, 1);
    // About 80 points of finger travel less the drag threshold gives an offset near 70.
    EXPECT_NEAR(f.scrollView->contentOffset().y, 70, 10);
}

TEST(ScrollView, IndicatorsShowWhileScrollingAndFadeAfter)
{
    ScrollFixture f({320, 2000});
    f.screen->touchDown({160, 300});
    f.moveFinger({160, 300}, {160, 200}, 6);
    f.screen->wait(0.1);
    auto indicator = f.scrollView->verticalScrollIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->alpha(), 1);
    // The horizontal indicator is the last subview, so indicators draw above the content.
    EXPECT_EQ(f.scrollView->subviews().back(), f.scrollView->horizontalScrollIndicator());
    // Content as long as four screens: a bar a quarter of the height, a little way down.
    EXPECT_NEAR(indicator->frame().height(), 480.0 * 480 / 2000, 5);
    // The indicator frame is in content coordinates, so a y above the offset puts it below the
    // visible top edge.
    EXPECT_GT(indicator->frame().y(), f.scrollView->contentOffset().y);
    // The content is no wider than the view, so the horizontal bar stays hidden.
    EXPECT_EQ(f.scrollView->horizontalScrollIndicator()->alpha(), 0);

    // Holding before release leaves no fling, so the 2 s wait covers only the fade.
    f.screen->wait(0.3);
    f.screen->touchUp({160, 200});
    f.screen->wait(2);
    EXPECT_EQ(indicator->alpha(), 0);
}

TEST(ScrollView, AnimatedOffsetMovesOverTimeAndReportsItsEnd)
{
    ScrollFixture f({320, 2000});
    // An animated move to 400: halfway through it sits in between, and it ends with the
    // scrolling-animation callback.
    f.scrollView->setContentOffset({0, 400}, true);
    f.screen->wait(0.15);
    EXPECT_GT(f.scrollView->contentOffset().y, 0);
    EXPECT_LT(f.scrollView->contentOffset().y, 400);
    f.screen->wait(0.3);
    EXPECT_EQ(f.scrollView->contentOffset().y, 400);
    EXPECT_EQ(f.recorder->log.back(), "didEndScrollingAnimation");

    f.scrollView->scrollRectToVisible({0, 1500, 320, 100}, false);
    // The rect's bottom is at 1600, and showing it at the bottom of a 480-point view needs offset
    // 1600 − 480 = 1120.
    EXPECT_EQ(f.scrollView->contentOffset().y, 1600 - 480);
    // Returns true and animates back to the top.
    EXPECT_TRUE(f.scrollView->scrollToTop());
    f.screen->wait(0.5);
    EXPECT_EQ(f.scrollView->contentOffset().y, 0);
}

TEST(ScrollView, PinchZoomScalesTheZoomingViewWithinItsLimits)
{
    struct Case {
        const char* name;
        double from;
        double to;
        double scale;
    };
    // The pinch scale is the ratio of finger spreads: 200/100 = 2; 400/40 = 10 clamps to 3; from
    // 2, 30/300 gives 0.2, which clamps to 1.
    for (const Case& c : {Case{"doubling", 100, 200, 2}, Case{"far out clamps at the maximum", 40, 400, 3},
                          Case{"far in clamps at the minimum", 300, 30, 1}}) {
        SCOPED_TRACE(c.name);
        ScrollFixture f({320, 480});
        auto photo = std::make_shared<View>(Rect{0, 0, 320, 480});
        f.scrollView->addSubview(photo);
        f.recorder->zoomView = photo;
        f.scrollView->setMinimumZoomScale(1);
        f.scrollView->setMaximumZoomScale(3);
        // Pinches inward start zoomed to 2, so reaching the minimum of 1 is a real change.
        if (c.from > c.to)
            f.scrollView->setZoomScale(2);

        f.screen->pinch({160, 240}, c.from, c.to, 0.3);
        EXPECT_NEAR(f.scrollView->zoomScale(), c.scale, 1e-9);
        // The transform's a component is the horizontal scale applied to the zooming view.
        EXPECT_NEAR(photo->transform().a, c.scale, 1e-9);
        // The content size follows the scale: at 2 it becomes 640 by 960.
        EXPECT_EQ(f.scrollView->contentSize(), (Size{320 * c.scale, 480 * c.scale}));
        ASSERT_TRUE(f.recorder->zoomEndedAt);
        EXPECT_NEAR(*f.recorder->zoomEndedAt, c.scale, 1e-9);
        Point offset = f.scrollView->contentOffset();
        EXPECT_GE(offset.x, 0);
        EXPECT_LE(offset.x, f.scrollView->maximumContentOffset().x);
    }
}

TEST(TableView, ALongListMakesOnlyTheCellsThatFitAndReusesThem)
{
    TableFixture f(1000);
    // 460 points of 44-point rows: 11 rows show, a 12th in part.
    EXPECT_LE(f.rows->created, 12);
    // 1000 rows of 44 points give 44000.
    EXPECT_EQ(f.table->contentSize().height, 44000);

    double end = f.table->maximumContentOffset().y;
    // Steps of 97 points land at different places within rows, and no offset shows more than 12
    // cells.
    for (double y = 0; y <= end; y += 97) {
        f.table->setContentOffset({0, y});
        ASSERT_LE(f.table->visibleCells().size(), 12u);
    }
    f.table->setContentOffset({0, end});
    // A whole pass to the end adds at most two cells, so the rest came from reuse.
    EXPECT_LE(f.rows->created, 14);
    auto last = f.table->cellForRowAtIndexPath({0, 999});
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->textLabel()->text(), "Row 999");
    EXPECT_EQ(last->frame().maxY(), 44000);
    // Row 0 is off screen, so it has no cell.
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_GT(static_cast<LoggingCell&>(*last).reuses, 0);
    // Every row on screen has its cell, top to bottom.
    auto visible = f.table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.back(), (IndexPath{0, 999}));
    // The count matches the span of rows, so no visible row lacks an index path.
    EXPECT_EQ(visible.size(), std::size_t(visible.back().row - visible.front().row + 1));
}

TEST(TableView, ATapSelectsTheTappedRow)
{
    TableFixture f(100);
    f.screen->tap(f.centreOf({0, 2}));
    EXPECT_EQ(f.recorder->selected, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_TRUE(f.cell({0, 2}).isSelected());

    // After the list has scrolled, the row under the finger is a different one.
    f.screen->drag({{160, 400}, {160, 100}}, 0.5, 0.2);
    f.screen->wait(1);
    double offset = f.table->contentOffset().y;
    EXPECT_GT(offset, 250);
    // Window y 220 is table y 200, which is content y offset + 200; at offset 300 that is 500 / 44
    // = 11.36, so row 11.
    int row = int((offset + 200) / 44);
    f.screen->tap({160, 20 + 200});
    EXPECT_EQ(f.recorder->selected.back(), (IndexPath{0, row}));
    // Passes when row 2 has no cell or its cell is no longer selected, because selection moved to
    // the new row.
    EXPECT_FALSE(f.table->cellForRowAtIndexPath({0, 2}) && f.cell({0, 2}).isSelected());

    // With animation the selection is cleared at once while the background fades: partway at 0.15
    // s and gone by 0.45 s.
    f.table->deselectRowAtIndexPath({0, row}, true);
    EXPECT_FALSE(f.table->indexPathForSelectedRow());
    f.screen->wait(0.15);
    double fading = f.cell({0, row}).selectedBackgroundView()->alpha();
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1);
    f.screen->wait(0.3);
    EXPECT_EQ(f.cell({0, row}).selectedBackgroundView()->alpha(), 0);
}

TEST(TableView, ARowLightsUpOnlyOnceTheFingerRests)
{
    TableFixture f(100);
    Point centre = f.centreOf({0, 3});
    // A row doesn't light up or get touchesBegan the moment the finger lands.
    f.screen->touchDown(centre);
    EXPECT_FALSE(f.cell({0, 3}).isHighlighted());
    EXPECT_TRUE(f.cell({0, 3}).phases.empty());
    f.screen->wait(0.15);
    // After 0.15 s at rest the row is highlighted, its label as well, and the cell has received
    // its began.
    EXPECT_TRUE(f.cell({0, 3}).isHighlighted());
    EXPECT_EQ(f.cell({0, 3}).textLabel()->isHighlighted(), true);
    EXPECT_EQ(f.cell({0, 3}).phases, (std::vector<std::string>{"began"}));
    // Lifting removes the highlight and selects the row.
    f.screen->touchUp(centre);
    EXPECT_FALSE(f.cell({0, 3}).isHighlighted());
    EXPECT_TRUE(f.cell({0, 3}).isSelected());
    EXPECT_EQ(f.recorder->selected, (std::vector<IndexPath>{{0, 3}}));
}

TEST(TableView, ADragOnARowScrollsAndNeitherHighlightsNorSelectsIt)
{
    struct Case {
        const char* name;
        double restBeforeMoving;
    };
    for (const Case& c : {Case{"moving at once", 0}, Case{"moving after the row lit up", 0.15}}) {
        SCOPED_TRACE(c.name);
        TableFixture f(100);
        Point centre = f.centreOf({0, 5});
        auto& cell = f.cell({0, 5});
        f.screen->touchDown(centre);
        if (c.restBeforeMoving > 0)
            f.screen->wait(c.restBeforeMoving);
        // Ten moves of 6 points each, one per frame, 60 points in all.
        for (int i = 1; i <= 10; ++i) {
            f.screen->wait(1.0 / 60);
            f.screen->touchMove(centre - Point{0, 6.0 * i});
        }
        EXPECT_TRUE(f.table->isDragging());
        EXPECT_FALSE(cell.isHighlighted());
        f.screen->touchUp(centre - Point{0, 60});
        f.screen->wait(2);
        EXPECT_TRUE(f.recorder->selected.empty());
        EXPECT_FALSE(f.table->indexPathForSelectedRow());
        EXPECT_FALSE(cell.isSelected());
        // A row that lit up got began and then a plain cancel, so its highlight was off first; a
        // row never touched gets nothing.
        if (c.restBeforeMoving > 0) {
            EXPECT_EQ(cell.phases, (std::vector<std::string>{"began", "cancelled"}));
        } else {
            EXPECT_TRUE(cell.phases.empty());
        }
    }
}

TEST(TableView, TheDetailButtonReportsItsRowWithoutSelectingIt)
{
    TableFixture f(20);
    // Set after the fixture loaded, so reloadData is needed for the visible cells to be configured
    // again with the accessory.
    f.rows->configure = [](TableViewCell& cell, const IndexPath&) {
        cell.setAccessoryType(TableViewCellAccessoryType::DetailDisclosureButton);
    };
    f.table->reloadData();
    f.screen->settle();
    f.table->layoutIfNeeded();
    auto& cell = f.cell({0, 4});
    cell.layoutIfNeeded();
    auto button = cell.currentAccessoryView();
    ASSERT_NE(button, nullptr);
    Point centre = button->convertPointTo(button->bounds().center(), nullptr);
    // The detail button sits near the right end of the row.
    EXPECT_GT(centre.x, 260);

    f.screen->tap(centre);
    EXPECT_EQ(f.recorder->accessoryTaps, (std::vector<IndexPath>{{0, 4}}));
    EXPECT_TRUE(f.recorder->selected.empty());
    EXPECT_FALSE(cell.isSelected());
}

TEST(TableView, ReloadingRowsAsksOnlyForThoseRows)
{
    TableFixture f(30);
    auto before = f.rows->asked;
    // Row 25 is off screen in a 30-row list, so it has no cell to reload and the data source isn't
    // asked for it.
    f.table->reloadRowsAtIndexPaths({{0, 1}, {0, 3}, {0, 25}});
    for (const auto& [indexPath, times] : f.rows->asked) {
        bool reloaded = indexPath == IndexPath{0, 1} || indexPath == IndexPath{0, 3};
        // Indexing before inserts a zero for paths it lacks, so rows first asked for now would
        // need exactly one call to pass.
        EXPECT_EQ(times, before[indexPath] + (reloaded ? 1 : 0)) << "row " << indexPath.row;
    }
    EXPECT_EQ(f.rows->asked.count({0, 25}), 0u);

    // With the count cut to 2, a full reload leaves two cells.
    f.rows->rows = 2;
    f.table->reloadData();
    EXPECT_EQ(f.table->visibleCells().size(), 2u);
}

TEST(TableView, HeaderViewsSitAboveTheRowsAndTheScreenMayUseNegativeSpace)
{
    TableFixture f(30);
    auto header = std::make_shared<View>(Rect{0, 0, 320, 50});
    f.table->setTableHeaderView(header);
    EXPECT_EQ(f.table->rectForRowAtIndexPath({0, 0}).y(), 50);
    // The header adds its 50 points above 30 × 44 = 1320 points of rows.
    EXPECT_EQ(f.table->contentSize().height, 50 + 30 * 44);

    // A pull-to-refresh header lives above the content, out of sight until pulled.
    auto refresh = std::make_shared<View>(Rect{0, -60, 320, 60});
    f.table->addSubview(refresh);
    // Offset -60 brings content y -60 to the table's top edge, which is window y 20.
    f.table->setContentOffset({0, -60});
    EXPECT_EQ(refresh->frame().y(), -60);
    EXPECT_EQ(f.table->convertPointTo({0, -60}, nullptr).y, 20);

    f.table->scrollToRowAtIndexPath({0, 29}, TableViewScrollPosition::Top, false);
    // The last row can't reach the top, so the offset clamps at the maximum.
    EXPECT_EQ(f.table->contentOffset().y, f.table->maximumContentOffset().y);
    f.table->scrollToRowAtIndexPath({0, 1}, TableViewScrollPosition::Top, false);
    // Row 1 starts after the header and row 0: 50 + 44 = 94.
    EXPECT_EQ(f.table->contentOffset().y, 50 + 44);
}

TEST(TableView, WhileEditingARowMovesByItsGrip)
{
    // The user's own order of items, as a tab list being rearranged keeps it.
    class Order : public Rows {
    public:
        using Rows::Rows;
        std::vector<int> order{0, 1, 2, 3, 4};
        bool canMoveRowAtIndexPath(TableView&, const IndexPath&) override { return true; }
        void moveRowAtIndexPath(TableView&, const IndexPath& from, const IndexPath& to) override
        {
            // The row is erased before it is inserted, so to.row counts in the shortened list:
            // moving 0 to 2 gives {1, 2, 3, 4}, then {1, 2, 0, 3, 4}.
            int moved = order[std::size_t(from.row)];
            order.erase(order.begin() + from.row);
            order.insert(order.begin() + to.row, moved);
        }
    };
    test::Screen screen;
    auto table = std::make_shared<TableView>(Rect{0, 20, 320, 460});
    auto order = std::make_shared<Order>(5);
    auto recorder = std::make_shared<ScrollRecorder>();
    order->configure = [](TableViewCell& cell, const IndexPath&) { cell.setShowsReorderControl(true); };
    table->setDataSource(order);
    table->setDelegate(recorder);
    screen->window()->addSubview(table);
    screen->settle();
    table->setEditing(true);
    screen->settle();

    // The grip is at the right end of the row; the first row goes down two and a half rows.
    Point grip{300, 20 + 22};
    // 110 points is two and a half rows, so the row is dropped at index 2.
    screen->drag({grip, grip + Point{0, 110}}, 0.5, 0.1);
    EXPECT_EQ(order->order, (std::vector<int>{1, 2, 0, 3, 4}));
    // Moving a row by its grip doesn't scroll the list.
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_TRUE(recorder->selected.empty());
    // Row 2's cell sits at 2 × 44 = 88 after the move.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->frame().y(), 88);

    // Elsewhere on the row a drag still scrolls the list, and the order stays.
    table->setEditing(false);
    screen->drag({{160, 42}, {160, 152}}, 0.5, 0.1);
    EXPECT_EQ(order->order, (std::vector<int>{1, 2, 0, 3, 4}));
}

TEST(TableView, WhileEditingTheRoundControlAsksBeforeDeleting)
{
    class Named : public ScrollRecorder {
    public:
        std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) override
        {
            return "Remove";
        }
        // Row 4 gets the insert style and every other row delete.
        TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath& indexPath) override
        {
            return indexPath.row == 4 ? TableViewCellEditingStyle::Insert : TableViewCellEditingStyle::Delete;
        }
    };
    TableFixture f(5);
    auto named = std::make_shared<Named>();
    // Replaces the fixture's recorder, so selection is checked on this delegate.
    f.table->setDelegate(named);
    f.table->setEditing(true);
    f.screen->settle();
    auto& cell = f.cell({0, 1});
    // In editing mode the content shifts right by the editing indent to make room for the round
    // control.
    EXPECT_EQ(cell.contentView()->frame().x(), TableViewCell::editingIndent);

    // x 17 lies within that indent, where the control sits.
    Point control{17, f.centreOf({0, 1}).y};
    f.screen->tap(control);
    ASSERT_TRUE(cell.isShowingDeleteConfirmation());
    EXPECT_EQ(cell.deleteConfirmationButton()->currentTitle(), "Remove");
    EXPECT_TRUE(f.rows->commits.empty());

    // A second tap on the control takes the question back; a third asks again.
    f.screen->tap(control);
    EXPECT_FALSE(cell.isShowingDeleteConfirmation());
    f.screen->tap(control);
    ASSERT_TRUE(cell.isShowingDeleteConfirmation());
    // Settling lets the confirmation button finish its layout before its centre is tapped.
    f.screen->settle();
    auto button = cell.deleteConfirmationButton();
    f.screen->tap(button->convertPointTo(button->bounds().center(), nullptr));
    ASSERT_EQ(f.rows->commits.size(), 1u);
    EXPECT_EQ(f.rows->commits[0], (std::pair{TableViewCellEditingStyle::Delete, IndexPath{0, 1}}));

    // An insert-style control commits straight away, without asking first.
    f.screen->tap({17, f.centreOf({0, 4}).y});
    ASSERT_EQ(f.rows->commits.size(), 2u);
    EXPECT_EQ(f.rows->commits[1], (std::pair{TableViewCellEditingStyle::Insert, IndexPath{0, 4}}));
    EXPECT_TRUE(named->selected.empty());
}

TEST(TableView, DrawsRowsSelectionAccessoriesAndHeaders)
{
    test::Screen screen;
    auto table = std::make_shared<TableView>(Rect{0, 20, 320, 460});
    // Two sections of four rows each with titled headers.
    auto rows = std::make_shared<Rows>(4, 2);
    rows->titles = {{0, "Latest"}, {1, "Older"}};
    rows->configure = [](TableViewCell& cell, const IndexPath& indexPath) {
        // One accessory type for each of the four rows, indexed by row.
        static constexpr TableViewCellAccessoryType types[] = {
            TableViewCellAccessoryType::DisclosureIndicator, TableViewCellAccessoryType::DetailDisclosureButton,
            TableViewCellAccessoryType::Checkmark, TableViewCellAccessoryType::None};
        cell.setAccessoryType(types[indexPath.row]);
    };
    table->setDataSource(rows);
    screen->window()->addSubview(table);
    screen->settle();
    table->layoutIfNeeded();
    table->selectRowAtIndexPath(IndexPath{0, 1}, false);
    screen->settle();

    test::TempFolder folder;
    // Written at scale 2 to a temporary folder; the write must succeed.
    EXPECT_TRUE(screen->writePNG(folder / "table.png", 2));

    // Header, then rows of 44 points.
    Rect selected = table->convertRectTo(table->rectForRowAtIndexPath({0, 1}), nullptr);
    // Pixels are read at window points inside the selected row, 5 points above its bottom.
    EXPECT_EQ(screen.pixel(100, selected.maxY() - 5), 0x196edcffu);  // the selection colour
    Rect plain = table->convertRectTo(table->rectForRowAtIndexPath({0, 2}), nullptr);
    EXPECT_EQ(screen.pixel(250, plain.midY() - 15), 0xffffffffu);
    // The bottom point of an unselected row is not white because the separator is drawn there.
    EXPECT_NE(screen.pixel(100, plain.maxY() - 1), 0xffffffffu);  // the separator
    // Window y 30 is 10 points into the table, inside the first section's header.
    EXPECT_EQ(screen.pixel(300, 30), 0xe5e9efffu);                // the first section's header
}

} // namespace
} // namespace kw
