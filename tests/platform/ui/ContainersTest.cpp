#include "support/Screen.h"
#include "support/TempFolder.h"

#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/MoreListController.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBar.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/View.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/ImageCanvas.h"

#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kw {
namespace {

using Log = std::vector<std::string>;

// A screen that writes what it hears into a shared log.
class Page : public ViewController {
public:
    Page(std::string name, std::shared_ptr<Log> log, bool turns = false)
        : m_name(std::move(name))
        , m_log(std::move(log))
        , m_turns(turns)
    {
        setTitle(m_name);
    }

    void viewWillAppear(bool) override { m_log->push_back(m_name + " willAppear"); }
    void viewDidAppear(bool) override { m_log->push_back(m_name + " didAppear"); }
    void viewWillDisappear(bool) override { m_log->push_back(m_name + " willDisappear"); }
    void viewDidDisappear(bool) override { m_log->push_back(m_name + " didDisappear"); }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const override
    {
        return m_turns || orientation == InterfaceOrientation::Portrait;
    }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { m_log->push_back(m_name + " willRotate"); }

private:
    std::string m_name;
    std::shared_ptr<Log> m_log;
    bool m_turns;
};

class NavigationRecorder : public NavigationControllerDelegate {
public:
    explicit NavigationRecorder(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {
    }
    void willShowViewController(NavigationController&, ViewController& controller, bool) override
    {
        m_log->push_back("willShow " + controller.title().value_or("?"));
    }
    void didShowViewController(NavigationController&, ViewController& controller, bool) override
    {
        m_log->push_back("didShow " + controller.title().value_or("?"));
    }

private:
    std::shared_ptr<Log> m_log;
};

class TabRecorder : public TabBarControllerDelegate {
public:
    explicit TabRecorder(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {
    }
    std::string refuse;
    std::vector<std::shared_ptr<ViewController>> customized;
    bool changed = false;

    bool shouldSelectViewController(TabBarController&, ViewController& controller) override
    {
        m_log->push_back("shouldSelect " + controller.title().value_or("?"));
        return controller.title() != refuse;
    }
    void didSelectViewController(TabBarController&, ViewController& controller) override
    {
        m_log->push_back("didSelect " + controller.title().value_or("?"));
    }
    void didEndCustomizingViewControllers(TabBarController&, const std::vector<std::shared_ptr<ViewController>>& controllers,
                                          bool didChange) override
    {
        customized = controllers;
        changed = didChange;
    }

private:
    std::shared_ptr<Log> m_log;
};

Point centreInWindow(const View& view)
{
    return view.convertPointTo(view.bounds().center(), nullptr);
}

// Template glyphs: only their shape counts.
std::shared_ptr<const Image> glyph(int kind)
{
    ImageCanvas canvas({30, 30});
    auto& c = canvas.context();
    switch (kind % 3) {
    case 0:
        c.fillEllipse({4, 4, 22, 22}, Colour::black());
        break;
    case 1:
        c.fillRect({5, 5, 20, 20}, Colour::black());
        break;
    default:
        c.fillPath(Path().moveTo({15, 3}).lineTo({27, 26}).lineTo({3, 26}).close(), Colour::black());
        break;
    }
    return canvas.takeImage();
}

std::vector<std::shared_ptr<ViewController>> pages(const std::vector<std::string>& names, const std::shared_ptr<Log>& log)
{
    std::vector<std::shared_ptr<ViewController>> result;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto page = std::make_shared<Page>(names[i], log);
        page->tabBarItem().setImage(glyph(int(i)));
        result.push_back(page);
    }
    return result;
}

std::vector<std::string> titles(const std::vector<std::shared_ptr<ViewController>>& controllers)
{
    std::vector<std::string> result;
    for (auto& controller : controllers)
        result.push_back(controller->title().value_or("?"));
    return result;
}

TEST(Navigation, PushAndPopTellBothScreensAndTheDelegateInOrder)
{
    test::Screen screen;
    auto log = std::make_shared<Log>();
    auto recorder = std::make_shared<NavigationRecorder>(log);
    auto first = std::make_shared<Page>("First", log);
    auto navigation = std::make_shared<NavigationController>(first);
    navigation->setDelegate(recorder);
    screen->window()->setRootViewController(navigation);
    EXPECT_EQ(*log, (Log{"First willAppear", "First didAppear"}));
    EXPECT_EQ(navigation->view()->frame(), (Rect{0, 20, 320, 460}));
    EXPECT_EQ(first->view()->frame(), (Rect{0, 44, 320, 416}));

    log->clear();
    auto second = std::make_shared<Page>("Second", log);
    navigation->pushViewController(second, true);
    EXPECT_EQ(*log, (Log{"willShow Second", "Second willAppear", "First willDisappear"}));
    EXPECT_EQ(navigation->topViewController(), second.get());
    EXPECT_EQ(second->navigationController(), navigation.get());

    // Half-way the new screen is coming in from the right and the old one leaving to the left.
    screen->wait(NavigationController::transitionDuration / 2);
    EXPECT_GT(second->view()->frame().x(), 0);
    EXPECT_LT(second->view()->frame().x(), 320);
    EXPECT_LT(first->view()->frame().x(), 0);
    EXPECT_EQ(log->size(), 3u);

    screen->wait(NavigationController::transitionDuration);
    EXPECT_EQ(*log, (Log{"willShow Second", "Second willAppear", "First willDisappear", "First didDisappear",
                         "Second didAppear", "didShow Second"}));
    EXPECT_EQ(second->view()->frame(), (Rect{0, 44, 320, 416}));
    EXPECT_EQ(first->view()->superview(), nullptr);

    log->clear();
    auto third = std::make_shared<Page>("Third", log);
    navigation->pushViewController(third, false);
    EXPECT_EQ(*log, (Log{"willShow Third", "Third willAppear", "Second willDisappear", "Second didDisappear",
                         "Third didAppear", "didShow Third"}));

    log->clear();
    auto popped = navigation->popToRootViewControllerAnimated(true);
    EXPECT_EQ(titles(popped), (std::vector<std::string>{"Second", "Third"}));
    EXPECT_EQ(*log, (Log{"willShow First", "First willAppear", "Third willDisappear"}));
    screen->wait(NavigationController::transitionDuration / 2);
    EXPECT_GT(third->view()->frame().x(), 0);
    EXPECT_LT(first->view()->frame().x(), 0);
    screen->wait(NavigationController::transitionDuration);
    EXPECT_EQ(*log, (Log{"willShow First", "First willAppear", "Third willDisappear", "Third didDisappear",
                         "First didAppear", "didShow First"}));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(first->view()->frame(), (Rect{0, 44, 320, 416}));
    EXPECT_EQ(second->navigationController(), nullptr);
}

TEST(Navigation, PoppedScreenIsReleasedOnceItsAnimationEnds)
{
    test::Screen screen;
    auto log = std::make_shared<Log>();
    auto navigation = std::make_shared<NavigationController>(std::make_shared<Page>("Root", log));
    screen->window()->setRootViewController(navigation);
    std::weak_ptr<ViewController> weak;
    {
        auto pushed = std::make_shared<Page>("Pushed", log);
        weak = pushed;
        navigation->pushViewController(pushed, false);
    }
    EXPECT_EQ(navigation->popViewControllerAnimated(true).get(), weak.lock().get());
    screen->wait(NavigationController::transitionDuration / 2);
    EXPECT_FALSE(weak.expired()) << "still sliding out";
    screen->wait(NavigationController::transitionDuration);
    EXPECT_TRUE(weak.expired());
}

TEST(Navigation, PopWhilePushMovesFinishesThePushFirst)
{
    test::Screen screen;
    auto log = std::make_shared<Log>();
    auto root = std::make_shared<Page>("Root", log);
    auto navigation = std::make_shared<NavigationController>(root);
    screen->window()->setRootViewController(navigation);
    std::weak_ptr<ViewController> weak;
    {
        auto pushed = std::make_shared<Page>("Pushed", log);
        weak = pushed;
        navigation->pushViewController(pushed, true);
    }
    screen->wait(0.1);
    log->clear();
    navigation->popViewControllerAnimated(true);
    EXPECT_EQ(*log, (Log{"Root didDisappear", "Pushed didAppear", "Root willAppear", "Pushed willDisappear"}));
    screen->wait(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), root.get());
    EXPECT_EQ(root->view()->frame(), (Rect{0, 44, 320, 416}));
    EXPECT_EQ(root->view()->superview(), navigation->view().get());
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(navigation->isTransitioning());
}

TEST(Navigation, BarShowsTheTitleAndABackButtonNamedAfterTheScreenBelow)
{
    struct Case {
        const char* what;
        std::optional<std::string> belowTitle;
        std::optional<std::string> belowBackItem;
        bool hidesBackButton;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"previous title", "Feeds", std::nullopt, false, "Feeds"},
        {"back item wins", "Feeds", "Home", false, "Home"},
        {"no title", std::nullopt, std::nullopt, false, "Back"},
        {"hidden", "Feeds", std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Screen screen;
        auto log = std::make_shared<Log>();
        auto below = std::make_shared<Page>("x", log);
        below->navigationItem().setTitle(c.belowTitle);
        if (c.belowBackItem)
            below->navigationItem().setBackBarButtonItem(BarButtonItem::withTitle(*c.belowBackItem, BarButtonItemStyle::Bordered));
        auto navigation = std::make_shared<NavigationController>(below);
        screen->window()->setRootViewController(navigation);
        auto top = std::make_shared<Page>("Story", log);
        top->navigationItem().setHidesBackButton(c.hidesBackButton);
        navigation->pushViewController(top, false);
        auto& bar = *navigation->navigationBar();
        EXPECT_EQ(bar.titleText(), "Story");
        EXPECT_EQ(bar.backButtonTitle(), c.expected);
        EXPECT_EQ(bar.backButton() != nullptr, c.expected.has_value());
        // A title set later shows at once.
        top->navigationItem().setTitle("Renamed");
        EXPECT_EQ(bar.titleText(), "Renamed");
    }
}

// A story pushed over its feed, on screen, for the back button's tests.
std::shared_ptr<NavigationController> storyOverFeeds(test::Screen& screen)
{
    auto log = std::make_shared<Log>();
    auto navigation = std::make_shared<NavigationController>(std::make_shared<Page>("Feeds", log));
    screen->window()->setRootViewController(navigation);
    navigation->pushViewController(std::make_shared<Page>("Story", log), false);
    screen->settle();
    return navigation;
}

TEST(Navigation, TappingTheBackButtonPops)
{
    test::Screen screen;
    auto navigation = storyOverFeeds(screen);
    auto back = navigation->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_LT(back->frame().maxX(), 160) << "the back button sits on the left";
    screen->tap(centreInWindow(*back));
    screen->wait(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->navigationBar()->backButton(), nullptr);
}

// The bar is crowded with the title beside the back button: a finger that slides off the button
// lets it go rather than popping the screen.
TEST(Navigation, TheBackButtonPopsOnlyWhenTheFingerLiftsOnIt)
{
    struct Case {
        Point slide;
        bool pops;
    };
    const Case cases[] = {{{0, 0}, true}, {{0, 40}, false}, {{120, 0}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slide.x << "," << c.slide.y);
        test::Screen screen;
        auto navigation = storyOverFeeds(screen);
        auto back = std::dynamic_pointer_cast<Control>(navigation->navigationBar()->backButton());
        ASSERT_NE(back, nullptr);
        Point start = centreInWindow(*back);
        Point lift{start.x + c.slide.x, start.y + c.slide.y};
        screen->touchDown(start);
        EXPECT_TRUE(back->isHighlighted());
        screen->touchMove(lift);
        EXPECT_EQ(back->isHighlighted(), c.pops);
        screen->touchUp(lift);
        EXPECT_FALSE(back->isHighlighted());
        screen->wait(1);
        EXPECT_EQ(navigation->viewControllers().size(), c.pops ? 1u : 2u);
    }
}

TEST(Navigation, ContentFillsWhatTheBarLeaves)
{
    struct Case {
        const char* what;
        bool hidden;
        bool translucent;
        Rect expected;
    };
    const Case cases[] = {
        {"bar shown", false, false, {0, 44, 320, 416}},
        {"bar translucent", false, true, {0, 0, 320, 460}},
        {"bar hidden", true, false, {0, 0, 320, 460}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Screen screen;
        auto log = std::make_shared<Log>();
        auto page = std::make_shared<Page>("Page", log);
        auto navigation = std::make_shared<NavigationController>(page);
        navigation->navigationBar()->setTranslucent(c.translucent);
        screen->window()->setRootViewController(navigation);
        navigation->setNavigationBarHidden(c.hidden, true);
        screen->wait(1);
        EXPECT_EQ(page->view()->frame(), c.expected);
        EXPECT_EQ(navigation->navigationBar()->isHidden(), c.hidden);
        // A screen pushed afterwards gets the same room.
        auto next = std::make_shared<Page>("Next", log);
        navigation->pushViewController(next, false);
        EXPECT_EQ(next->view()->frame(), c.expected);
    }
}

TEST(Navigation, ScreensCanSlideTheBarAwayWithoutMovingTheirContent)
{
    test::Screen screen;
    auto log = std::make_shared<Log>();
    auto page = std::make_shared<Page>("Page", log);
    auto navigation = std::make_shared<NavigationController>(page);
    screen->window()->setRootViewController(navigation);
    auto& bar = navigation->navigationBar();
    Rect resting = bar->frame();
    Animation::animate({"hideNavigationBarView", 1.0, 0, AnimationCurve::EaseInOut, true},
                       [&] { bar->setFrame(resting.offsetBy(0, -resting.height())); });
    screen->wait(0.5);
    EXPECT_LT(bar->frame().y(), 0);
    EXPECT_GT(bar->frame().y(), -44);
    screen->wait(1);
    EXPECT_EQ(bar->frame(), (Rect{0, -44, 320, 44}));
    EXPECT_EQ(page->view()->frame(), (Rect{0, 44, 320, 416}));
    // Pushing keeps the bar where the screen put it.
    navigation->pushViewController(std::make_shared<Page>("Next", log), false);
    EXPECT_EQ(bar->frame(), (Rect{0, -44, 320, 44}));
}

TEST(Navigation, HeaderImageAtTheBackOfTheBarStaysUnderTitleAndButtons)
{
    test::Screen screen;
    auto log = std::make_shared<Log>();
    auto navigation = std::make_shared<NavigationController>(std::make_shared<Page>("Feeds", log));
    screen->window()->setRootViewController(navigation);
    auto& bar = navigation->navigationBar();
    auto header = std::make_shared<ImageView>(Image::imageWithColour(320, 44, 0xcc2222ff));
    header->setFrame({0, 0, 320, 44});
    header->setTag(1234);
    bar->addSubview(header);
    bar->sendSubviewToBack(*header);
    bar->setBackdrop(header);
    screen->settle();
    EXPECT_EQ(header->frame().x(), 0);

    auto story = std::make_shared<Page>("Story", log);
    story->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("Share", BarButtonItemStyle::Bordered));
    navigation->pushViewController(story, false);
    screen->settle();
    EXPECT_EQ(bar->subviews().front(), header);
    // The image shows where the bar has nothing on it, starting right of the back button, so
    // the button covers none of it (a logo at its left stays in sight).
    EXPECT_EQ(screen.pixel(200, 30), 0xcc2222ffu);
    auto back = bar->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_GT(header->frame().x(), back->frame().maxX());
    EXPECT_LT(header->frame().x(), back->frame().maxX() + 12);
    Point onBack = centreInWindow(*back);
    EXPECT_NE(screen.pixel(onBack.x + 15, onBack.y + 8), 0xcc2222ffu);
    // Back at the bottom of the stack, it starts at the edge again.
    navigation->popViewControllerAnimated(false);
    screen->settle();
    EXPECT_EQ(header->frame().x(), 0);

    // A screen taking the image away leaves the bar's own paint.
    bar->viewWithTag(1234)->removeFromSuperview();
    EXPECT_EQ(bar->viewWithTag(1234), nullptr);
    EXPECT_NE(screen.pixel(200, 30), 0xcc2222ffu);
}

TEST(Tabs, SelectingATabTellsBothScreensAndTheDelegateMayRefuse)
{
    test::Screen screen;
    auto log = std::make_shared<Log>();
    auto recorder = std::make_shared<TabRecorder>(log);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers(pages({"News", "Photos", "Map"}, log));
    tabs->setDelegate(recorder);
    screen->window()->setRootViewController(tabs);
    EXPECT_EQ(*log, (Log{"News willAppear", "News didAppear"}));
    EXPECT_EQ(tabs->tabBar()->frame(), (Rect{0, 411, 320, 49}));
    EXPECT_EQ(tabs->selectedViewController()->view()->frame(), (Rect{0, 0, 320, 411}));

    log->clear();
    screen->tap(tabs->tabBar()->convertPointTo(tabs->tabBar()->slotRect(1).center(), nullptr));
    EXPECT_EQ(*log, (Log{"shouldSelect Photos", "Photos willAppear", "News willDisappear", "News didDisappear",
                         "Photos didAppear", "didSelect Photos"}));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(tabs->selectedViewController()->title(), "Photos");
    EXPECT_EQ(tabs->selectedViewController()->tabBarController(), tabs.get());

    log->clear();
    recorder->refuse = "Map";
    Rect mapSlot = tabs->tabBar()->slotRect(2);
    screen->tap(tabs->tabBar()->convertPointTo(mapSlot.center(), nullptr));
    EXPECT_EQ(*log, (Log{"shouldSelect Map"}));
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST(Tabs, SevenScreensGiveFourTabsAndAMoreListOfTheRest)
{
    test::Screen screen;
    auto log = std::make_shared<Log>();
    auto tabs = std::make_shared<TabBarController>();
    auto controllers = pages({"A", "B", "C", "D", "E", "F", "G"}, log);
    tabs->setViewControllers(controllers);
    screen->window()->setRootViewController(tabs);

    auto slots = tabs->slotViewControllers();
    ASSERT_EQ(slots.size(), 5u);
    EXPECT_EQ(slots[3], controllers[3].get());
    EXPECT_EQ(slots[4]->tabBarItem().title(), "More");
    auto& list = *tabs->moreListController();
    ASSERT_EQ(list.numberOfRows(), 3u);
    EXPECT_EQ(list.rowAt(0)->title(), "E");
    EXPECT_EQ(list.rowAt(2)->title(), "G");

    screen->tap(tabs->tabBar()->convertPointTo(tabs->tabBar()->slotRect(4).center(), nullptr));
    EXPECT_EQ(tabs->selectedViewController(), tabs->moreNavigationController().get());
    auto& more = *tabs->moreNavigationController();
    EXPECT_EQ(more.navigationBar()->titleText(), "More");

    log->clear();
    Rect row = list.rowRect(1);
    screen->tap(list.view()->convertPointTo(row.center(), nullptr));
    screen->wait(1);
    EXPECT_EQ(more.topViewController(), controllers[5].get());
    EXPECT_EQ(*log, (Log{"F willAppear", "F didAppear"}));
    EXPECT_EQ(controllers[5]->navigationController(), &more);
    EXPECT_EQ(controllers[5]->tabBarController(), tabs.get());
    EXPECT_EQ(more.navigationBar()->backButtonTitle(), "More");

    // Back on the list, the screen still belongs to the tabs.
    more.popViewControllerAnimated(false);
    EXPECT_EQ(controllers[5]->tabBarController(), tabs.get());
}

TEST(Tabs, RearrangingSwapsAScreenIntoASlotAndTheNewOrderIsReadBack)
{
    test::Screen screen;
    auto log = std::make_shared<Log>();
    auto recorder = std::make_shared<TabRecorder>(log);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers(pages({"A", "B", "C", "D", "E", "F", "G"}, log));
    tabs->setDelegate(recorder);
    screen->window()->setRootViewController(tabs);
    tabs->setSelectedIndex(4);
    screen->settle();

    auto edit = tabs->moreNavigationController()->navigationBar()->rightItemView();
    ASSERT_NE(edit, nullptr);
    screen->tap(centreInWindow(*edit));
    ASSERT_TRUE(tabs->isCustomizing());

    // F (sixth) onto the second slot.
    screen->tap(tabs->view()->convertPointTo(tabs->customizingItemRect(5).center(), nullptr));
    EXPECT_EQ(tabs->pickedCustomizingItem(), 5);
    screen->tap(tabs->tabBar()->convertPointTo(tabs->tabBar()->slotRect(1).center(), nullptr));
    EXPECT_EQ(titles(tabs->viewControllers()), (std::vector<std::string>{"A", "F", "C", "D", "E", "B", "G"}));
    EXPECT_EQ(tabs->slotViewControllers()[1]->title(), "F");
    EXPECT_EQ(tabs->moreListController()->rowAt(1)->title(), "B");

    // The "More" slot cannot be given away.
    screen->tap(tabs->view()->convertPointTo(tabs->customizingItemRect(6).center(), nullptr));
    screen->tap(tabs->tabBar()->convertPointTo(tabs->tabBar()->slotRect(4).center(), nullptr));
    EXPECT_EQ(titles(tabs->viewControllers()), (std::vector<std::string>{"A", "F", "C", "D", "E", "B", "G"}));

    screen->tap({295, 20 + 22}); // "Done" on the sheet's bar
    EXPECT_FALSE(tabs->isCustomizing());
    EXPECT_TRUE(recorder->changed);
    EXPECT_EQ(titles(recorder->customized), (std::vector<std::string>{"A", "F", "C", "D", "E", "B", "G"}));
}

// An icon dragged from the sheet onto a slot takes it as a pick and a tap on the slot would; a
// drag that ends anywhere else leaves everything as it was, an earlier pick included.
TEST(Tabs, DraggingAnIconOntoASlotRearrangesLikePickingThenTapping)
{
    enum class End { Lift, Cancel };
    struct Case {
        const char* what;
        int pickedBefore;
        // Where the finger goes from F's icon (the sixth), in the window; nothing for staying put.
        std::function<std::optional<Point>(TabBarController&)> to;
        End end;
        int highlightOnTheWay;
        std::vector<std::string> order;
        int pickedAfter;
        int highlightAfter;
    };
    auto overSlot = [](int slot) {
        return [slot](TabBarController& tabs) -> std::optional<Point> {
            auto& bar = *tabs.tabBar();
            return bar.convertPointTo(bar.slotRect(slot).center(), nullptr);
        };
    };
    auto overIcon = [](std::size_t index) {
        return [index](TabBarController& tabs) -> std::optional<Point> {
            return tabs.view()->convertPointTo(tabs.customizingItemRect(index).center(), nullptr);
        };
    };
    auto stayPut = [](TabBarController&) -> std::optional<Point> { return std::nullopt; };
    const std::vector<std::string> unchanged{"A", "B", "C", "D", "E", "F", "G"};
    const Case cases[] = {
        {"dropped on a slot", -1, overSlot(1), End::Lift, 1, {"A", "F", "C", "D", "E", "B", "G"}, -1, -1},
        {"dropped on a slot with another icon picked", 6, overSlot(0), End::Lift, 0,
         {"F", "B", "C", "D", "E", "A", "G"}, -1, -1},
        {"the More slot takes nothing", -1, overSlot(4), End::Lift, -1, unchanged, -1, -1},
        // B, picked before, has the second slot: it stands out again.
        {"let go over the sheet", 1, overIcon(2), End::Lift, -1, unchanged, 1, 1},
        {"cancelled over a slot", -1, overSlot(1), End::Cancel, 1, unchanged, -1, -1},
        {"no movement is a tap and picks", -1, stayPut, End::Lift, -1, unchanged, 5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Screen screen;
        auto log = std::make_shared<Log>();
        auto recorder = std::make_shared<TabRecorder>(log);
        auto tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers(pages({"A", "B", "C", "D", "E", "F", "G"}, log));
        tabs->setDelegate(recorder);
        auto& window = *screen->window();
        window.setRootViewController(tabs);
        tabs->setSelectedIndex(4);
        tabs->beginCustomizingTabBar();
        if (c.pickedBefore >= 0)
            tabs->pickCustomizingItem(std::size_t(c.pickedBefore));
        screen->settle();
        std::size_t viewsOnTop = window.subviews().size();

        Point from = tabs->view()->convertPointTo(tabs->customizingItemRect(5).center(), nullptr);
        auto to = c.to(*tabs);
        screen->touchDown(from);
        if (to) {
            screen->touchMove(from + (*to - from) * 0.5);
            screen->touchMove(*to);
            // The icon follows the finger over everything, and the slot under it stands out.
            ASSERT_EQ(window.subviews().size(), viewsOnTop + 1);
            EXPECT_EQ(window.subviews().back()->center(), *to);
            EXPECT_EQ(tabs->tabBar()->highlightedIndex(), c.highlightOnTheWay);
        }
        if (c.end == End::Cancel)
            screen->input().cancelAll();
        else
            screen->touchUp(to.value_or(from));
        screen->settle();

        EXPECT_EQ(window.subviews().size(), viewsOnTop);
        EXPECT_EQ(titles(tabs->viewControllers()), c.order);
        EXPECT_EQ(tabs->pickedCustomizingItem(), c.pickedAfter);
        EXPECT_EQ(tabs->tabBar()->highlightedIndex(), c.highlightAfter);
        tabs->endCustomizing();
        EXPECT_EQ(recorder->changed, c.order != unchanged);
        EXPECT_EQ(titles(recorder->customized), c.order);
    }
}

TEST(Tabs, AScreenPushedWithHidesBottomBarTakesTheBarsRoom)
{
    test::Screen screen;
    auto log = std::make_shared<Log>();
    auto root = std::make_shared<Page>("Feeds", log);
    auto stack = std::make_shared<NavigationController>(root);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({stack, std::make_shared<Page>("Other", log)});
    screen->window()->setRootViewController(tabs);
    EXPECT_EQ(root->view()->frame(), (Rect{0, 44, 320, 367}));

    auto entry = std::make_shared<Page>("Entry", log);
    entry->setHidesBottomBarWhenPushed(true);
    stack->pushViewController(entry, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_EQ(entry->view()->frame(), (Rect{0, 44, 320, 416}));

    stack->popViewControllerAnimated(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_EQ(root->view()->frame(), (Rect{0, 44, 320, 367}));
}

// A tab beyond the bar is a stack of its own on the "More" stack: a screen pushed onto it that asks
// for the bar's room gets it too.
TEST(Tabs, AScreenPushedInATabOpenedFromTheMoreListTakesTheBarsRoom)
{
    test::Screen screen;
    auto log = std::make_shared<Log>();
    auto controllers = pages({"A", "B", "C", "D", "E"}, log);
    auto root = std::make_shared<Page>("Saved", log);
    auto stack = std::make_shared<NavigationController>(root);
    controllers.push_back(stack);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers(controllers);
    screen->window()->setRootViewController(tabs);
    tabs->setSelectedViewController(*stack);
    screen->settle();
    ASSERT_EQ(tabs->moreNavigationController()->topViewController(), stack.get());

    auto entry = std::make_shared<Page>("Entry", log);
    entry->setHidesBottomBarWhenPushed(true);
    stack->pushViewController(entry, false);
    screen->settle();
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    stack->popViewControllerAnimated(false);
    screen->settle();
    EXPECT_FALSE(tabs->tabBar()->isHidden());
}

TEST(Tabs, RotationReachesTheSelectedScreenOnly)
{
    struct Case {
        const char* what;
        bool selectedTurns;
        Log expected;
        InterfaceOrientation after;
    };
    const Case cases[] = {
        {"selected turns", true, {"Turns willRotate"}, InterfaceOrientation::LandscapeLeft},
        {"selected stays", false, {}, InterfaceOrientation::Portrait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Screen screen;
        auto log = std::make_shared<Log>();
        auto turns = std::make_shared<Page>("Turns", log, true);
        auto stays = std::make_shared<Page>("Stays", log, false);
        auto tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({turns, stays});
        tabs->setSelectedIndex(c.selectedTurns ? 0 : 1);
        screen->window()->setRootViewController(tabs);
        log->clear();
        screen->rotate(InterfaceOrientation::LandscapeLeft);
        EXPECT_EQ(*log, c.expected);
        EXPECT_EQ(screen->window()->orientation(), c.after);
    }
}

// Draws a navigation stack, a tab bar and the More list; with KW_TEST_PNG_DIR set the pictures
// are kept there for a person to look at.
TEST(Containers, DrawBarsWithLegibleStates)
{
    test::TempFolder temp;
    const char* keep = std::getenv("KW_TEST_PNG_DIR");
    std::filesystem::path folder = keep ? std::filesystem::path(keep) : temp.path();
    auto log = std::make_shared<Log>();

    {
        test::Screen screen;
        auto navigation = std::make_shared<NavigationController>(std::make_shared<Page>("Headlines", log));
        screen->window()->setRootViewController(navigation);
        auto story = std::make_shared<Page>("Story", log);
        story->navigationItem().setRightBarButtonItem(BarButtonItem::withSystemItem(BarButtonSystemItem::Action));
        navigation->pushViewController(story, false);
        screen->settle();
        EXPECT_TRUE(screen->writePNG(folder / "nav-stack.png", 2));
        // The bar is painted in the default tint (its lower half is the plain tint).
        std::uint32_t body = screen.pixel(200, 20 + 36);
        Colour tint = Colour::defaultTint();
        EXPECT_NEAR(double(body >> 24), tint.r * 255, 20);
        EXPECT_NEAR(double((body >> 16) & 0xff), tint.g * 255, 20);
        EXPECT_NEAR(double((body >> 8) & 0xff), tint.b * 255, 20);
    }
    {
        test::Screen screen;
        auto tabs = std::make_shared<TabBarController>();
        auto controllers = pages({"News", "Photos", "Map", "Messages", "Videos", "Events", "About"}, log);
        controllers[1]->tabBarItem().setBadgeValue("3");
        tabs->setViewControllers(controllers);
        screen->window()->setRootViewController(tabs);
        tabs->setSelectedIndex(2);
        screen->settle();
        EXPECT_TRUE(screen->writePNG(folder / "tab-bar.png", 2));
        // The selected slot is lit: brighter than its neighbours.
        auto brightness = [&](double x) {
            std::uint32_t p = screen.pixel(x, 480 - 5);
            return (p >> 24) + ((p >> 16) & 0xff) + ((p >> 8) & 0xff);
        };
        double middle = tabs->tabBar()->slotRect(2).midX();
        EXPECT_GT(brightness(middle - 25), brightness(tabs->tabBar()->slotRect(0).midX() - 25));

        tabs->setSelectedIndex(4);
        screen->settle();
        EXPECT_TRUE(screen->writePNG(folder / "more-list.png", 2));
        tabs->beginCustomizingTabBar();
        tabs->pickCustomizingItem(5);
        screen->settle();
        EXPECT_TRUE(screen->writePNG(folder / "customize.png", 2));

        // An icon dragged over the tab bar shows there on its tile, over the bar's dark strip.
        auto& bar = *tabs->tabBar();
        Point slot = bar.convertPointTo(bar.slotRect(1).center(), nullptr);
        screen->touchDown(tabs->view()->convertPointTo(tabs->customizingItemRect(6).center(), nullptr));
        screen->touchMove(slot - Point{0, 60});
        screen->touchMove(slot);
        EXPECT_TRUE(screen->writePNG(folder / "customize-drag.png", 2));
        std::uint32_t tile = screen.pixel(slot.x - 22, slot.y);
        Colour lit = Colour::selection();
        EXPECT_NEAR(double(tile >> 24), lit.r * 255, 50);
        EXPECT_NEAR(double((tile >> 8) & 0xff), lit.b * 255, 50);
        screen->touchUp(slot);
    }
}

} // namespace
} // namespace kw
