/*
 * Tests for the UI controls: touch tracking and event sending in the base Control, then Button,
 * BarButtonItem, Toolbar, SegmentedControl, ProgressView and ActivityIndicatorView. Most tests
 * build a test::Screen, add views to its window, and drive them with touchDown, touchMove,
 * touchUp, tap and drag. They then check control state, the events sent to targets, the frames
 * after layout, or single screen pixels. EventLog records a control's events by name, and the
 * red/green/blue helpers unpack pixels so drawing can be checked by rough colour rather than exact
 * value.
 */
#include "support/Screen.h"

#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/Toolbar.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ProgressView.h"
#include "platform/ui/controls/SegmentedControl.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/Image.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kw {
namespace {

// The events a control sends, by name, in order; a run of drags counts once.
struct EventLog {
    // Names in arrival order; tests compare the whole vector and clear it to start a new phase.
    std::vector<std::string> events;

    // Adds one target per event kind. Each closure captures this, so the log must stay alive for
    // as long as the control may send events.
    void attach(Control& control)
    {
        // The short names here are the strings the tests' expected vectors are written in.
        const std::pair<ControlEvent, const char*> names[] = {
            {ControlEventTouchDown, "down"},           {ControlEventTouchDragInside, "drag-in"},
            {ControlEventTouchDragOutside, "drag-out"}, {ControlEventTouchUpInside, "up-in"},
            {ControlEventTouchUpOutside, "up-out"},     {ControlEventTouchCancel, "cancel"},
            {ControlEventValueChanged, "changed"},
        };
        for (auto [event, name] : names) {
            // Copied into a std::string so the closure owns its name and == compares text; two
            // const char* values would compare as pointers.
            std::string label = name;
            control.addTarget(event, [this, label](Control&) {
                // Only drag events collapse, and only against the last entry: drag-in, drag-in,
                // drag-out logs "drag-in", "drag-out", while each crossing of the boundary still
                // shows. Every other event is always appended.
                bool drag = label == "drag-in" || label == "drag-out";
                if (!drag || events.empty() || events.back() != label)
                    events.push_back(label);
            });
        }
    }
};

// Pixels are packed with red in the top byte, then green, then blue, and alpha in the lowest byte,
// which is ignored here.
std::uint8_t red(std::uint32_t pixel) { return pixel >> 24; }
std::uint8_t green(std::uint32_t pixel) { return (pixel >> 16) & 0xff; }
std::uint8_t blue(std::uint32_t pixel) { return (pixel >> 8) & 0xff; }

// Blue must beat red by more than 60 and exceed 150; green is ignored. The uint8_t values are
// promoted to int, so red 220 gives 280 rather than wrapping.
bool isBluish(std::uint32_t pixel) { return blue(pixel) > red(pixel) + 60 && blue(pixel) > 150; }
// All three channels above 220; alpha is not looked at.
bool isWhitish(std::uint32_t pixel) { return red(pixel) > 220 && green(pixel) > 220 && blue(pixel) > 220; }

TEST(Control, FingerPathsGiveTouchUpInsideOrOutside)
{
    // The control spans (100, 100)-(200, 144); a finger may wander 70 points beyond that.
    struct Case {
        // Names the case in SCOPED_TRACE output.
        const char* name;
        // Points passed to touchMove in order, after the shared touch-down at (150, 120).
        std::vector<Point> moves;
        // Where touchUp happens; its place alone decides between up-in and up-out.
        Point lift;
        // The whole EventLog expected for the case.
        std::vector<std::string> expected;
    };
    // "Just outside" lifts at y 180, which is 36 below the bottom edge at 144 and within the
    // 70-point margin, so it counts as inside. "To the side" reaches x 290, which is 90 past the
    // right edge at 200 and so outside.
    const Case cases[] = {
        {"tap", {}, {150, 120}, {"down", "up-in"}},
        {"lift far below", {{150, 300}}, {150, 300}, {"down", "drag-out", "up-out"}},
        {"lift just outside, within the margin", {{150, 180}}, {150, 180}, {"down", "drag-in", "up-in"}},
        {"out and back in", {{150, 300}, {150, 120}}, {150, 120}, {"down", "drag-out", "drag-in", "up-in"}},
        {"in and out to the side", {{160, 125}, {290, 125}}, {290, 125}, {"down", "drag-in", "drag-out", "up-out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Screen screen;
        // Rect takes x, y, width, height, so the frame spans (100, 100) to (200, 144).
        auto control = std::make_shared<Control>(Rect{100, 100, 100, 44});
        screen->window()->addSubview(control);
        EventLog log;
        log.attach(*control);

        // Each case starts with the same press inside, which must highlight and begin tracking.
        screen->touchDown({150, 120});
        EXPECT_TRUE(control->isHighlighted());
        EXPECT_TRUE(control->isTracking());
        for (Point p : c.moves) {
            screen->touchMove(p);
            // The frame grown by 70 on every side: 100 - 70 = 30 and 100 + 140 = 240 wide, giving
            // x 30-270 and y 30-214. Highlight should follow this larger rect while the finger
            // moves.
            bool inside = Rect{30, 30, 240, 184}.contains(p);
            EXPECT_EQ(control->isHighlighted(), inside) << p.x << "," << p.y;
        }
        screen->touchUp(c.lift);
        // Whatever the path, lifting the finger ends both highlight and tracking.
        EXPECT_FALSE(control->isHighlighted());
        EXPECT_FALSE(control->isTracking());
        EXPECT_EQ(log.events, c.expected);
    }
}

TEST(Control, DisabledControlTakesNoTouchesAndLetsThemThrough)
{
    test::Screen screen;
    // Covers the whole window and is added first, so it sits beneath the control and receives any
    // touch the control lets through.
    auto under = std::make_shared<Control>(Rect{0, 0, 320, 480});
    auto control = std::make_shared<Control>(Rect{100, 100, 100, 44});
    screen->window()->addSubview(under);
    screen->window()->addSubview(control);
    EventLog log;
    log.attach(*control);
    EventLog underLog;
    underLog.attach(*under);

    control->setEnabled(false);
    // The state of a disabled control is exactly the disabled flag, with no other bits set.
    EXPECT_EQ(control->state(), ControlStateDisabled);
    screen->tap({150, 120});
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(control->isHighlighted());
    // The tap at (150, 120) fell through to the full-screen control as a complete tap.
    EXPECT_EQ(underLog.events, (std::vector<std::string>{"down", "up-in"}));

    // Re-enabling lets the same tap reach the control again.
    control->setEnabled(true);
    screen->tap({150, 120});
    EXPECT_EQ(log.events, (std::vector<std::string>{"down", "up-in"}));
}

TEST(Control, DisablingMidTouchOrCancellingEndsTheTouchQuietly)
{
    test::Screen screen;
    auto control = std::make_shared<Control>(Rect{100, 100, 100, 44});
    screen->window()->addSubview(control);
    EventLog log;
    log.attach(*control);

    screen->touchDown({150, 120});
    // Disabling while the finger is down removes the highlight at once.
    control->setEnabled(false);
    EXPECT_FALSE(control->isHighlighted());
    screen->touchUp({150, 120});
    // The later lift sends nothing, neither up-in nor cancel, so only the press is logged.
    EXPECT_EQ(log.events, (std::vector<std::string>{"down"}));

    // A touch the system takes away (an alert, the window going) is cancelled, not a tap.
    control->setEnabled(true);
    // Clears the log so the second phase checks only its own events.
    log.events.clear();
    // Builds a touch by hand and calls the control's touch methods directly, without going through
    // the screen.
    auto touch = std::make_shared<Touch>();
    touch->setView(control);
    touch->setLocation({150, 120});
    Event event({touch}, 0);
    control->touchesBegan({touch}, event);
    EXPECT_TRUE(control->isHighlighted());
    // The phase is set to Cancelled before the call, matching what touchesCancelled receives.
    touch->setPhase(TouchPhase::Cancelled);
    control->touchesCancelled({touch}, event);
    EXPECT_FALSE(control->isHighlighted());
    // A cancelled touch sends "cancel", never up-in or up-out.
    EXPECT_EQ(log.events, (std::vector<std::string>{"down", "cancel"}));
}

TEST(Control, AnActionMayRemoveTheControlAndItsTargets)
{
    test::Screen screen;
    auto control = std::make_shared<Control>(Rect{0, 0, 50, 50});
    screen->window()->addSubview(control);
    std::weak_ptr<Control> weak = control;
    int later = 0;
    // The first action unregisters every target and detaches the control while the touch-up is
    // still being sent.
    control->addTarget(ControlEventTouchUpInside, [](Control& sender) {
        sender.removeAllTargets();
        sender.removeFromSuperview();
    });
    // Registered before the tap, so the test expects it to run even though the first action
    // removes it.
    control->addTarget(ControlEventTouchUpInside, [&later](Control&) { ++later; });
    // Drops the test's own reference, so only the view hierarchy keeps the control alive.
    control.reset();
    screen->tap({25, 25});
    // Targets present when the event began all hear it; the control goes once they have.
    EXPECT_EQ(later, 1);
    // The control was freed once the action had taken it out of the window, so sending the event
    // keeps no lasting reference.
    EXPECT_TRUE(weak.expired());
}

TEST(Button, TitlesColoursAndImagesFallBackToTheNormalState)
{
    // Setters called without a state set the Normal entry, as the table's Normal row shows.
    auto button = Button::buttonWithType(ButtonType::Custom);
    auto normalImage = Image::imageWithColour(10, 10, 0xff0000ff);
    auto pressedImage = Image::imageWithColour(10, 10, 0x00ff00ff);
    // A background is set only for Disabled; every other state expects nullptr, so backgrounds do
    // not fall back from Disabled.
    auto background = Image::imageWithColour(4, 4, 0x0000ffff);
    button->setTitle("Play");
    button->setTitle("Playing", ControlStateSelected);
    button->setTitleColour(Colour::red(), ControlStateHighlighted);
    button->setTitleColour(Colour::blue());
    button->setImage(normalImage);
    button->setImage(pressedImage, ControlStateHighlighted);
    button->setBackgroundImage(background, ControlStateDisabled);

    struct Case {
        std::uint32_t state;
        const char* title;
        Colour colour;
        std::shared_ptr<const Image> image;
        std::shared_ptr<const Image> background;
    };
    // The selected-and-highlighted row ignores the Highlighted entries (red, pressedImage): its
    // title comes from Selected and everything else from Normal.
    const Case cases[] = {
        {ControlStateNormal, "Play", Colour::blue(), normalImage, nullptr},
        {ControlStateHighlighted, "Play", Colour::red(), pressedImage, nullptr},
        {ControlStateSelected, "Playing", Colour::blue(), normalImage, nullptr},
        // Pressed while selected: the selected title, over the normal colour.
        {ControlStateSelected | ControlStateHighlighted, "Playing", Colour::blue(), normalImage, nullptr},
        {ControlStateDisabled, "Play", Colour::blue(), normalImage, background},
    };
    for (const auto& c : cases) {
        // Traces the state bit mask, so a failing row is named by its number.
        SCOPED_TRACE(c.state);
        EXPECT_EQ(button->titleForState(c.state), c.title);
        EXPECT_EQ(button->titleColourForState(c.state), c.colour);
        EXPECT_EQ(button->imageForState(c.state), c.image);
        EXPECT_EQ(button->backgroundImageForState(c.state), c.background);
    }

    // What shows follows the state.
    EXPECT_EQ(button->currentTitle(), "Play");
    // The title label shows currentTitle, which follows the present state.
    EXPECT_EQ(button->titleLabel()->text(), "Play");
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "Playing");
    EXPECT_EQ(button->titleLabel()->text(), "Playing");
    // Selected and highlighted together give blue, as in the table's combined row.
    button->setHighlighted(true);
    EXPECT_EQ(button->titleLabel()->textColour(), Colour::blue());
    // With only highlight left, the pressed image and the red colour apply, and the image view and
    // label update with the state.
    button->setSelected(false);
    EXPECT_EQ(button->currentImage(), pressedImage);
    EXPECT_EQ(button->imageView()->image(), pressedImage);
    EXPECT_EQ(button->titleLabel()->textColour(), Colour::red());

    // Clearing a state's title falls back again.
    button->setTitle(std::nullopt, ControlStateSelected);
    EXPECT_EQ(button->titleForState(ControlStateSelected), "Play");
}

TEST(Button, ImageAndTitleSitCentredWithinTheContentInsets)
{
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame({0, 0, 200, 60});
    button->setImage(Image::imageWithColour(20, 16, 0xff0000ff));
    button->setTitle("Go");
    button->layoutIfNeeded();
    Rect image = button->imageView()->frame();
    Rect title = button->titleLabel()->frame();
    EXPECT_EQ(image.size, (Size{20, 16}));
    // Image and title are placed edge to edge with no gap between them.
    EXPECT_EQ(image.maxX(), title.x());
    // The block from the image's left edge to the title's right edge is centred on 100, half of
    // the 200-point width.
    EXPECT_NEAR((image.x() + title.maxX()) / 2, 100, 1);
    EXPECT_NEAR(image.midY(), 30, 1);
    EXPECT_NEAR(title.midY(), 30, 1);

    // The expected centre of 150 fits a 100-point left inset: the content area becomes x 100-200,
    // whose middle is 150.
    button->setContentEdgeInsets({0, 100, 0, 0});
    button->layoutIfNeeded();
    image = button->imageView()->frame();
    title = button->titleLabel()->frame();
    EXPECT_NEAR((image.x() + title.maxX()) / 2, 150, 1);

    // Sized to fit: the content plus the insets.
    Size fitted = button->sizeThatFits({});
    // Width is the 100 inset plus the 20-point image plus the title, rounded up to a whole point
    // by ceil.
    EXPECT_EQ(fitted.width, std::ceil(100 + 20 + title.width()));
}

TEST(Button, DetailDisclosureIsARoundBlueButtonWithAWhiteChevron)
{
    test::Screen screen;
    auto button = Button::buttonWithType(ButtonType::DetailDisclosure);
    // This button type comes with a fixed 29x31 size.
    EXPECT_EQ(button->bounds().size, (Size{29, 31}));
    button->setCenter({160, 240});
    screen->window()->setBackgroundColour(Colour::white(0.9));
    screen->window()->addSubview(button);
    int taps = 0;
    button->addTarget(ControlEventTouchUpInside, [&taps](Control&) { ++taps; });

    // (153, 233) is 7 points left of and above the centre, on the round body; (162, 240) is 2
    // points right of the centre.
    EXPECT_TRUE(isBluish(screen.pixel(153, 233)));
    EXPECT_TRUE(isWhitish(screen.pixel(162, 240))); // the chevron's point
    std::uint32_t resting = screen.pixel(153, 233);
    screen->touchDown({160, 240});
    // Pressing redraws the body, so the sampled pixel must differ from its resting value.
    EXPECT_NE(screen.pixel(153, 233), resting);
    screen->touchUp({160, 240});
    EXPECT_EQ(taps, 1);
    // After the lift the body is drawn exactly as before, and the tap counted once.
    EXPECT_EQ(screen.pixel(153, 233), resting);
}

TEST(Button, RoundedRectShowsWhenItIsPressed)
{
    test::Screen screen;
    screen->window()->setBackgroundColour(Colour::white(0.85));
    auto button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setTitle("Log In");
    button->setFrame({60, 100, 200, 40});
    screen->window()->addSubview(button);
    // The frame spans x 60-260 and y 100-140, so (70, 120) is 10 points inside the left edge at
    // mid-height: whitish at rest, bluish while pressed.
    EXPECT_TRUE(isWhitish(screen.pixel(70, 120)));
    screen->touchDown({160, 120});
    EXPECT_TRUE(isBluish(screen.pixel(70, 120)));
    // While pressed, the title turns white over the blue fill.
    EXPECT_EQ(button->titleLabel()->textColour(), Colour::white());
    screen->touchUp({160, 120});
    EXPECT_TRUE(isWhitish(screen.pixel(70, 120)));
}

TEST(BarButtonItem, TappingTheItemsViewRunsItsActionUnlessDisabled)
{
    test::Screen screen;
    int runs = 0;
    // The closure counts each time the item's action runs.
    auto item = BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh, [&runs](BarButtonItem&) { ++runs; });
    auto view = item->view();
    ASSERT_TRUE(view);
    // view() returns the same object on every call.
    EXPECT_EQ(item->view(), view);
    // Sized to the item's own preferred width; the height of 30 is the test's choice.
    view->setFrame({100, 100, item->preferredWidth(), 30});
    screen->window()->addSubview(view);

    screen->tap({115, 115});
    EXPECT_EQ(runs, 1);
    // Disabling the item stops its action; enabling it again restores the action.
    item->setEnabled(false);
    screen->tap({115, 115});
    EXPECT_EQ(runs, 1);
    item->setEnabled(true);
    screen->tap({115, 115});
    EXPECT_EQ(runs, 2);
    // Lifting the finger far away is not a tap.
    screen->drag({{115, 115}, {115, 400}}, 0.1);
    EXPECT_EQ(runs, 2);
}

TEST(BarButtonItem, SpacesHaveNoViewAndItemsKnowTheirWidths)
{
    auto flexible = BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace);
    auto fixed = BarButtonItem::withSystemItem(BarButtonSystemItem::FixedSpace);
    fixed->setWidth(20);
    EXPECT_TRUE(flexible->isSpace());
    // Neither kind of space has a view; only its width takes part in layout.
    EXPECT_FALSE(flexible->view());
    EXPECT_FALSE(fixed->view());
    EXPECT_EQ(fixed->preferredWidth(), 20);
    // A flexible space reports 0 on its own; its room is given out when a bar lays it out.
    EXPECT_EQ(flexible->preferredWidth(), 0);

    auto done = BarButtonItem::withSystemItem(BarButtonSystemItem::Done);
    // The Done and Cancel system items carry their own titles, and Done also takes the Done style.
    EXPECT_EQ(done->title(), "Done");
    EXPECT_EQ(done->style(), BarButtonItemStyle::Done);
    EXPECT_EQ(BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel)->title(), "Cancel");

    // A longer title takes more room; a set width wins.
    auto shortItem = BarButtonItem::withTitle("Go", BarButtonItemStyle::Bordered);
    auto longItem = BarButtonItem::withTitle("Open in Browser", BarButtonItemStyle::Bordered);
    // Width grows with the title: the long title must be more than 40 points wider than "Go".
    EXPECT_GT(longItem->preferredWidth(), shortItem->preferredWidth() + 40);
    longItem->setWidth(50);
    // A set width overrides the title's width and also resizes the item's view.
    EXPECT_EQ(longItem->preferredWidth(), 50);
    EXPECT_EQ(longItem->view()->frame().width(), 50);

    auto image = BarButtonItem::withImage(Image::imageWithColour(24, 20, 0xffffffff), BarButtonItemStyle::Plain);
    // An image item is at least as wide as its 24-point image.
    EXPECT_GE(image->preferredWidth(), 24);

    auto custom = std::make_shared<View>(Rect{0, 0, 37, 37});
    auto customItem = BarButtonItem::withCustomView(custom);
    EXPECT_EQ(customItem->view(), custom);
    // A custom view is used as it is, and its 37-point width becomes the item's width.
    EXPECT_EQ(customItem->preferredWidth(), 37);
}


TEST(Toolbar, FlexibleSpacesShareTheRoomTheOtherItemsLeave)
{
    // Buttons are given widths so the places can be read off: a 320-point bar keeps 6 points at
    // either end and 8 between two buttons side by side; spaces set their own distance.
    struct Entry {
        // Only 'b' entries are checked; 'f' and 's' only shape the layout.
        char kind; // 'b' a button of `width`, 'f' flexible space, 's' fixed space of `width`
        double width = 0;
    };
    struct Case {
        const char* name;
        std::vector<Entry> items;
        // Expected x of each 'b' entry, in order. The 8-point gap appears only between adjacent
        // buttons: in the browser row, 6 + 40 + 20 = 66, then 66 + 50 + 20 = 136, and reload sits
        // at 320 - 6 - 40 = 274. In the too-full row, 6 + 200 + 150 + 6 = 362 overflows 320, so
        // the second button sits at 206.
        std::vector<double> buttonXs;
    };
    const Case cases[] = {
        {"one each side", {{'b', 40}, {'f'}, {'b', 40}}, {6, 274}},
        {"centred between two flexible spaces", {{'f'}, {'b', 40}, {'f'}}, {140}},
        {"three flexible spaces spread two buttons", {{'f'}, {'b', 40}, {'f'}, {'b', 40}, {'f'}}, {82, 198}},
        {"side by side without spaces", {{'b', 40}, {'b', 40}, {'b', 30}}, {6, 54, 102}},
        {"browser: fixed spaces, a flexible one before reload",
         {{'b', 40}, {'s', 20}, {'b', 50}, {'s', 20}, {'b', 60}, {'f'}, {'b', 40}},
         {6, 66, 136, 274}},
        {"too full: the flexible space shrinks to nothing", {{'b', 200}, {'f'}, {'b', 150}}, {6, 206}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bar is 44 high, so a centred item has a midY of 22 in the bar's own coordinates.
        auto toolbar = std::make_shared<Toolbar>(Rect{0, 436, 320, 44});
        std::vector<std::shared_ptr<BarButtonItem>> items;
        std::vector<std::shared_ptr<BarButtonItem>> buttons;
        for (const auto& entry : c.items) {
            std::shared_ptr<BarButtonItem> item;
            if (entry.kind == 'b') {
                // Every button has the same short title; the width set below fixes its size.
                item = BarButtonItem::withTitle("B", BarButtonItemStyle::Bordered);
                buttons.push_back(item);
            } else {
                item = BarButtonItem::withSystemItem(entry.kind == 'f' ? BarButtonSystemItem::FlexibleSpace
                                                                       : BarButtonSystemItem::FixedSpace);
            }
            // Flexible entries keep a width of 0; for fixed spaces and buttons this sets the room
            // they take.
            item->setWidth(entry.width);
            items.push_back(item);
        }
        toolbar->setItems(items);
        toolbar->layoutIfNeeded();
        // ASSERT ends this case if the counts differ, so the loop never reads past buttonXs.
        ASSERT_EQ(buttons.size(), c.buttonXs.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            Rect frame = buttons[i]->view()->frame();
            EXPECT_EQ(frame.x(), c.buttonXs[i]) << "button " << i;
            // Layout keeps each button's set width.
            EXPECT_EQ(frame.width(), buttons[i]->width());
            // Vertically centred on the bar.
            EXPECT_EQ(frame.midY(), 22);
            // Laying out adds each item's view as a direct subview of the toolbar.
            EXPECT_EQ(buttons[i]->view()->superview(), toolbar.get());
        }
    }
}

TEST(Toolbar, ReplacingItemsSwapsTheirViewsAndTintsThem)
{
    test::Screen screen;
    auto toolbar = std::make_shared<Toolbar>(Rect{0, 436, 320, 44});
    screen->window()->addSubview(toolbar);
    int reloads = 0;
    auto spinner = std::make_shared<View>(Rect{0, 0, 20, 20});
    auto reload = BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh, [&reloads](BarButtonItem&) { ++reloads; });
    auto flexible = BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace);
    auto safari = BarButtonItem::withTitle("Safari", BarButtonItemStyle::Bordered);
    // The tint is set before the items arrive, and the items still pick it up.
    toolbar->setTintColour(Colour::rgb255(120, 20, 20));
    toolbar->setItems({safari, flexible, reload});
    EXPECT_EQ(safari->tintColour(), Colour::rgb255(120, 20, 20));
    // Three items but two subviews: the flexible space has no view.
    EXPECT_EQ(toolbar->subviews().size(), 2u);

    // Reload at the right end answers taps.
    Rect reloadFrame = reload->view()->convertRectTo(reload->view()->bounds(), nullptr);
    // The right end keeps the 6-point margin: 320 - 6 = 314.
    EXPECT_EQ(reloadFrame.maxX(), 314);
    screen->tap(reloadFrame.center());
    EXPECT_EQ(reloads, 1);

    // A custom view (a spinner) in reload's place; the old view leaves the bar.
    toolbar->setItems({safari, flexible, BarButtonItem::withCustomView(spinner)}, true);
    screen->wait(0.5);
    EXPECT_EQ(reload->view()->superview(), nullptr);
    EXPECT_EQ(spinner->superview(), toolbar.get());
    // x 294 = 314 - 20 puts the spinner at the right margin, and y 12 = (44 - 20) / 2 centres it.
    EXPECT_EQ(spinner->frame(), (Rect{294, 12, 20, 20}));
    // The animation leaves the new view fully opaque.
    EXPECT_EQ(spinner->alpha(), 1);

    // Black bars tint their items dark.
    toolbar->setBarStyle(BarStyle::Black);
    // The black style replaces the custom tint on the items.
    EXPECT_NE(safari->tintColour(), Colour::rgb255(120, 20, 20));
}


// A screen's navigation bar and toolbar match: both paint their body in the same colour and hand
// it to their buttons, whatever tint, style and translucency they are given.
TEST(Toolbar, PaintsAndTintsLikeTheNavigationBar)
{
    struct Case {
        const char* what;
        std::optional<Colour> tint;
        BarStyle style;
        bool translucent;
        Colour body;
    };
    const Colour red = Colour::rgb255(150, 30, 30);
    // Black ignores the red tint. The translucent row expects red mixed with the white page
    // showing through.
    const Case cases[] = {
        {"default", std::nullopt, BarStyle::Default, false, Colour::defaultTint()},
        {"tinted", red, BarStyle::Default, false, red},
        {"black", red, BarStyle::Black, false, Colour::white(0.12)},
        {"translucent over white", red, BarStyle::Default, true, red.mixed(Colour::white(), 0.2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Screen screen;
        // A white page under both bars gives the translucent case a known colour to show through.
        auto page = std::make_shared<View>(Rect{0, 20, 320, 460});
        page->setBackgroundColour(Colour::white());
        screen->window()->addSubview(page);
        auto navigationBar = std::make_shared<NavigationBar>(Rect{0, 20, 320, NavigationBar::height});
        auto toolbar = std::make_shared<Toolbar>(Rect{0, 436, 320, Toolbar::height});
        auto item = BarButtonItem::withTitle("Done", BarButtonItemStyle::Bordered);
        toolbar->setItems({item});
        // The same three settings go to both bars through their shared BarView base.
        for (BarView* bar : {static_cast<BarView*>(navigationBar.get()), static_cast<BarView*>(toolbar.get())}) {
            bar->setTintColour(c.tint);
            bar->setBarStyle(c.style);
            bar->setTranslucent(c.translucent);
        }
        screen->window()->addSubview(navigationBar);
        screen->window()->addSubview(toolbar);
        // Lets the screen finish pending work before colours and pixels are read.
        screen->settle();
        // Both bars compute the same colour, and the item takes it as its tint.
        EXPECT_EQ(navigationBar->barColour(), toolbar->barColour());
        EXPECT_EQ(item->tintColour(), toolbar->barColour());
        // The lower half of each bar is its plain body colour.
        for (std::uint32_t pixel : {screen.pixel(160, 20 + 36), screen.pixel(160, 436 + 36)}) {
            // Channels are unpacked as in red/green/blue and compared with the expected colour
            // scaled to 0-255, within 12.
            EXPECT_NEAR(double(pixel >> 24), c.body.r * 255, 12);
            EXPECT_NEAR(double((pixel >> 16) & 0xff), c.body.g * 255, 12);
            EXPECT_NEAR(double((pixel >> 8) & 0xff), c.body.b * 255, 12);
        }
    }
}

// The entry screen's previous/next pair: a compact momentary control with two image segments.
std::shared_ptr<SegmentedControl> previousNext()
{
    // Both segments show the same 12x12 white image; the tests look only at positions and values.
    auto arrow = Image::imageWithColour(12, 12, 0xffffffff);
    auto control = std::make_shared<SegmentedControl>(std::vector<std::shared_ptr<const Image>>{arrow, arrow});
    control->setStyle(SegmentedControlStyle::Bar);
    control->setMomentary(true);
    // Spans x 110-210, so the two segments split at 160.
    control->setFrame({110, 7, 100, 30});
    return control;
}

TEST(SegmentedControl, MomentaryOrNotEachTapChangesTheValueOnce)
{
    struct Case {
        bool momentary;
        std::vector<double> tapsAt; // x of each tap, at y = 22
        // Index read inside the ValueChanged action at each send.
        std::vector<int> selectedWhenChanged;
        int selectedAfter;
    };
    // Segment 0 spans x 110-160, segment 1 x 160-210.
    const Case cases[] = {
        {true, {130, 130, 190}, {0, 0, 1}, 1},
        {false, {130, 130, 190, 190, 130}, {0, 1, 0}, 0},
    };
    // Momentary: each tap sends a change, even a repeat on segment 0. Remembering: the second tap
    // on an already chosen segment sends nothing, so five taps give three changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.momentary ? "momentary" : "remembers the choice");
        test::Screen screen;
        auto control = previousNext();
        // Overrides the helper's momentary setting for this case.
        control->setMomentary(c.momentary);
        screen->window()->addSubview(control);
        std::vector<int> changes;
        control->addTarget(ControlEventValueChanged,
                           [&changes](Control& sender) { changes.push_back(static_cast<SegmentedControl&>(sender).selectedSegmentIndex()); });
        for (double x : c.tapsAt)
            screen->tap({x, 22});
        EXPECT_EQ(changes, c.selectedWhenChanged);
        EXPECT_EQ(control->selectedSegmentIndex(), c.selectedAfter);
    }
}

TEST(SegmentedControl, ValueChangesOnLiftingOnTheSameSegmentOnly)
{
    test::Screen screen;
    auto control = previousNext();
    control->setMomentary(false);
    screen->window()->addSubview(control);
    int changes = 0;
    control->addTarget(ControlEventValueChanged, [&changes](Control&) { ++changes; });

    // Pressing alone selects nothing and sends nothing; the choice is made on the lift.
    screen->touchDown({130, 22});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::noSegment);
    screen->touchUp({130, 22});
    EXPECT_EQ(changes, 1);

    // Sliding onto the neighbour and lifting there chooses nothing.
    screen->drag({{190, 22}, {130, 22}}, 0.1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    // Lifting far away neither.
    screen->drag({{190, 22}, {190, 300}}, 0.1);
    EXPECT_EQ(changes, 1);
}

TEST(SegmentedControl, DisabledSegmentsAndControlsIgnoreTaps)
{
    test::Screen screen;
    auto control = previousNext();
    screen->window()->addSubview(control);
    int changes = 0;
    control->addTarget(ControlEventValueChanged, [&changes](Control&) { ++changes; });

    // The first entry: no previous.
    control->setSegmentEnabled(0, false);
    EXPECT_FALSE(control->isSegmentEnabled(0));
    screen->tap({130, 22});
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(control->isTracking());
    screen->tap({190, 22});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(control->selectedSegmentIndex(), 1);

    // Disabling the whole control also blocks the segment that is still enabled.
    control->setEnabled(false);
    screen->tap({190, 22});
    EXPECT_EQ(changes, 1);
}

TEST(SegmentedControl, SegmentsShareTheWidthLeftByFixedOnes)
{
    SegmentedControl control(std::vector<std::string>{"Day", "Week", "Month"});
    control.setFrame({0, 0, 300, 44});
    // With no fixed widths, 300 points split evenly, so segment 1 starts at 100.
    EXPECT_EQ(control.rectForSegmentAtIndex(1), (Rect{100, 0, 100, 44}));
    // Segment 0 is fixed at 60; the other two share 240, taking 120 each, so segment 2 spans
    // 180-300.
    control.setWidth(60, 0);
    EXPECT_EQ(control.rectForSegmentAtIndex(0), (Rect{0, 0, 60, 44}));
    EXPECT_EQ(control.rectForSegmentAtIndex(1), (Rect{60, 0, 120, 44}));
    EXPECT_EQ(control.segmentAtPoint({250, 20}), 2);
    // y 50 is below the 44-point height, so the point hits no segment.
    EXPECT_EQ(control.segmentAtPoint({250, 50}), SegmentedControl::noSegment);

    control.setSelectedSegmentIndex(2);
    // Inserting before the selected segment moves the selection with it, from 2 to 3.
    control.insertSegmentWithTitle("Year", 0);
    EXPECT_EQ(control.selectedSegmentIndex(), 3);
    // Removing the selected segment clears the selection.
    control.removeSegmentAtIndex(3);
    EXPECT_EQ(control.selectedSegmentIndex(), SegmentedControl::noSegment);
    EXPECT_EQ(control.titleForSegmentAtIndex(0), "Year");
    // There are three segments now, so 7 is out of range and leaves no selection rather than being
    // kept.
    control.setSelectedSegmentIndex(7);
    EXPECT_EQ(control.selectedSegmentIndex(), SegmentedControl::noSegment);
}

TEST(ProgressView, ProgressIsClampedAndFillsFromTheLeft)
{
    // Pairs of the value given and the value kept: below 0 becomes 0, above 1 becomes 1, and NaN
    // becomes 0.
    const std::pair<double, double> cases[] = {{-0.5, 0}, {0.25, 0.25}, {1, 1}, {3, 1}, {std::nan(""), 0}};
    ProgressView progress;
    for (auto [given, kept] : cases) {
        progress.setProgress(given);
        EXPECT_EQ(progress.progress(), kept) << given;
    }

    test::Screen screen;
    screen->window()->setBackgroundColour(Colour::black());
    // Spans x 20-220, so at 0.5 the fill reaches x 120.
    auto bar = std::make_shared<ProgressView>(Rect{20, 100, 200, 20});
    screen->window()->addSubview(bar);
    bar->setProgress(0.5);
    // x 60 lies in the filled half and x 180 in the empty half; at full progress x 180 is filled
    // too.
    EXPECT_TRUE(isBluish(screen.pixel(60, 104)));
    EXPECT_TRUE(isWhitish(screen.pixel(180, 105)));
    bar->setProgress(1);
    EXPECT_TRUE(isBluish(screen.pixel(180, 104)));
}

TEST(ActivityIndicatorView, SpinsOnATimerOnlyWhileAnimatingInAWindow)
{
    test::Screen screen;
    // Settling first keeps the screen's own pending timers out of the baseline count.
    screen->settle();
    std::size_t before = screen.loop().pendingTimerCount();
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    // The WhiteLarge style fixes the size at 37x37.
    EXPECT_EQ(spinner->bounds().size, (Size{37, 37}));
    // Hidden while stopped, before the first start.
    EXPECT_TRUE(spinner->isHidden());
    screen->window()->addSubview(spinner);

    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    // The step advances while animating, and exactly one timer is added for it.
    int first = spinner->step();
    screen->wait(0.5);
    EXPECT_NE(spinner->step(), first);
    EXPECT_EQ(screen.loop().pendingTimerCount(), before + 1);

    // Stopping removes that timer, hides the view and freezes the step.
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(screen.loop().pendingTimerCount(), before);
    int stopped = spinner->step();
    screen->wait(0.5);
    EXPECT_EQ(spinner->step(), stopped);

    // Taken off the screen while spinning, it stops its timer; back on, it goes on turning.
    spinner->setHidesWhenStopped(false);
    spinner->startAnimating();
    // Leaving the window stops the timer even though the view is still animating; adding it back
    // restarts the timer.
    spinner->removeFromSuperview();
    EXPECT_EQ(screen.loop().pendingTimerCount(), before);
    screen->window()->addSubview(spinner);
    EXPECT_EQ(screen.loop().pendingTimerCount(), before + 1);
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(screen.loop().pendingTimerCount(), before);

    // Dropped while spinning: nothing is left to fire.
    spinner->startAnimating();
    spinner->removeFromSuperview();
    spinner.reset();
    EXPECT_EQ(screen.loop().pendingTimerCount(), before);
    screen->wait(0.5);
}

} // namespace
} // namespace kw
