// The desktop window around the phone's screen, driven in a real GTK display (Xvfb in CI).
//
// GTK 4 cannot synthesize device events, so input is driven one step before the device: the
// tests emit the drag gesture's, the key controller's and the input method's own signals (which
// run the very handlers a real click, drag or key press runs), and call the widget's scroll entry
// point with a position (the scroll handler reads the position from the event being handled).
#include "support/Desktop.h"

#include "cli/DemoScreen.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gtk/DesktopWindow.h"
#include "platform/gtk/GtkPlatform.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/ScreenWidget.h"
#include "platform/gtk/SignalConnection.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/web/WebView.h"
#include "screens/common/SnoopWindow.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

namespace kw {
namespace {

using namespace std::chrono_literals;

class RootController : public ViewController {
public:
    int rotations = 0;
    InterfaceOrientation heard = InterfaceOrientation::Portrait;

    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const override { return true; }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override
    {
        ViewController::didRotateFromInterfaceOrientation(from);
        ++rotations;
        heard = Application::shared().statusBarOrientation();
    }
};

// A native view of one solid colour: what a video or a web page is to the screen.
class SolidNativeView : public View {
public:
    SolidNativeView(const Rect& frame, double red, double green, double blue)
        : View(frame)
        , m_area(gtk_drawing_area_new())
    {
        g_object_ref_sink(m_area);
        m_colour[0] = red, m_colour[1] = green, m_colour[2] = blue;
        gtk_drawing_area_set_draw_func(
            GTK_DRAWING_AREA(m_area),
            [](GtkDrawingArea*, cairo_t* cairo, int, int, gpointer data) {
                auto* colour = static_cast<double*>(data);
                cairo_set_source_rgb(cairo, colour[0], colour[1], colour[2]);
                cairo_paint(cairo);
            },
            m_colour, nullptr);
    }
    ~SolidNativeView() override { g_object_unref(m_area); }
    bool isNativeView() const override { return true; }
    void* nativeHandle() const override { return m_area; }
    GtkWidget* area() const { return m_area; }

private:
    GtkWidget* m_area;
    double m_colour[3] = {};
};

class ListController : public RootController, public TableViewDataSource {
public:
    std::shared_ptr<TableView> table;
    void viewDidLoad() override
    {
        table = std::make_shared<TableView>(view()->bounds());
        table->setDataSource(std::static_pointer_cast<ListController>(shared_from_this()));
        view()->addSubview(table);
    }
    int numberOfRowsInSection(TableView&, int) override { return 50; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override
    {
        auto cell = tableView.dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        cell->textLabel()->setText("Row " + std::to_string(indexPath.row + 1));
        return cell;
    }
};

// Remembers every event: how many fingers and what each was doing.
class RecordingWindow : public Window {
public:
    struct Seen {
        std::size_t fingers;
        int began;
        int moved;
        int ended;
        double span; // between the first two fingers, points
    };
    std::vector<Seen> seen;

    RecordingWindow()
        : Window(Rect{0, 0, 320, 480})
    {
    }
    void sendEvent(const Event& event) override
    {
        Seen s{event.allTouches().size(), 0, 0, 0, 0};
        for (const auto& touch : event.allTouches()) {
            s.began += touch->phase() == TouchPhase::Began;
            s.moved += touch->phase() == TouchPhase::Moved;
            s.ended += touch->phase() == TouchPhase::Ended;
        }
        if (event.allTouches().size() >= 2)
            s.span = std::abs(event.allTouches()[0]->location().x - event.allTouches()[1]->location().x);
        seen.push_back(s);
        Window::sendEvent(event);
    }
};

class DesktopScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::Desktop::available())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        desktop = std::make_unique<test::Desktop>();
        Application::shared().reset();
        Application::shared().setStatusBarClock([] { return std::string("9:41 AM"); });
    }
    void TearDown() override
    {
        shown.reset();
        if (window)
            window->setRootViewController(nullptr);
        Animation::finishAll();
        Application::shared().reset();
        desktop.reset();
    }

    void show(std::shared_ptr<ViewController> controller, std::shared_ptr<Window> given = nullptr)
    {
        window = given ? std::move(given) : std::make_shared<Window>(Rect{0, 0, 320, 480});
        window->setRootViewController(std::move(controller));
        shown = std::make_unique<DesktopWindow>(window, "Screen test");
        shown->present();
        ASSERT_TRUE(desktop->runUntil([&] {
            return gtk_widget_get_mapped(screenWidget()) && shown->screen().snapshotCount() > 0;
        }));
    }
    GtkWidget* screenWidget() const { return shown->screen().widget(); }

    // A press and release at a window point, with moves between, through the drag gesture.
    void drag(Point from, Point to, int steps)
    {
        double zoom = shown->screen().zoom();
        g_signal_emit_by_name(shown->screen().dragGesture(), "drag-begin", from.x * zoom, from.y * zoom);
        for (int i = 1; i <= steps; ++i) {
            double t = double(i) / steps;
            g_signal_emit_by_name(shown->screen().dragGesture(), "drag-update", (to.x - from.x) * t * zoom, (to.y - from.y) * t * zoom);
            desktop->runFor(16ms);
        }
        g_signal_emit_by_name(shown->screen().dragGesture(), "drag-end", (to.x - from.x) * zoom, (to.y - from.y) * zoom);
    }
    void click(Point at) { drag(at, at, 0); }

    std::unique_ptr<test::Desktop> desktop;
    std::shared_ptr<Window> window;
    std::unique_ptr<DesktopWindow> shown;
};

TEST_F(DesktopScreen, ClickReachesAButtonsTouchUpInsideAtEveryZoom)
{
    auto root = std::make_shared<RootController>();
    show(root);
    auto button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setFrame({40, 100, 120, 40});
    int pressed = 0;
    button->addTarget(ControlEventTouchUpInside, [&](Control&) { ++pressed; });
    root->view()->addSubview(button);
    struct Case {
        double zoom;
        Point at;
        int expected;
    };
    // Window points: inside the button, and well outside it (no action).
    const Case cases[] = {{1, {100, 120}, 1}, {1.5625, {100, 120}, 1}, {1, {300, 400}, 0}, {0.8, {60, 130}, 1}};
    for (const auto& c : cases) {
        shown->screen().setZoom(c.zoom);
        pressed = 0;
        click(c.at);
        desktop->runFor(50ms);
        EXPECT_EQ(pressed, c.expected) << "zoom " << c.zoom << " at " << c.at.x << "," << c.at.y;
    }
}

TEST_F(DesktopScreen, DragAndWheelScrollATable)
{
    auto list = std::make_shared<ListController>();
    show(list);
    ASSERT_TRUE(list->table);
    drag({160, 400}, {160, 150}, 15);
    EXPECT_TRUE(desktop->runUntil([&] { return list->table->contentOffset().y > 150; }, 5s))
        << "offset " << list->table->contentOffset().y;
    desktop->runFor(1000ms); // deceleration settles

    // The wheel scrolls the scroll view under the pointer, notch by notch, within its content.
    list->table->setContentOffset({0, 0});
    EXPECT_TRUE(shown->screen().scroll(160, 300, 0, 3, true));
    EXPECT_DOUBLE_EQ(list->table->contentOffset().y, 120);
    EXPECT_TRUE(shown->screen().scroll(160, 300, 0, -10, true));
    EXPECT_DOUBLE_EQ(list->table->contentOffset().y, 0);
    EXPECT_TRUE(shown->screen().scroll(160, 300, 0, 10000, true));
    double bottom = list->table->contentSize().height - list->table->bounds().height();
    EXPECT_DOUBLE_EQ(list->table->contentOffset().y, bottom);
    // Over the status bar there is no scroll view.
    EXPECT_FALSE(shown->screen().scroll(160, 5, 0, 3, true));

    // A wheel turn scrolls what is under the pointer's last known place (the motion controller
    // tells the place; on X11 the scroll event's own position could not be read).
    list->table->setContentOffset({0, 0});
    shown->screen().pointerAt(160, 5);
    EXPECT_FALSE(shown->screen().scrollAtPointer(0, 2, true));
    shown->screen().pointerAt(160, 300);
    EXPECT_TRUE(shown->screen().scrollAtPointer(0, 2, true));
    EXPECT_DOUBLE_EQ(list->table->contentOffset().y, 80);
}

TEST_F(DesktopScreen, TypedTextLandsInTheFocusedField)
{
    auto root = std::make_shared<RootController>();
    show(root);
    auto field = std::make_shared<TextField>(Rect{20, 60, 280, 31});
    root->view()->addSubview(field);
    auto* inputMethod = shown->screen().inputMethod();
    auto pressKey = [&](guint keyval) {
        gboolean handled = FALSE;
        g_signal_emit_by_name(shown->screen().keyController(), "key-pressed", keyval, 0u, GdkModifierType(0), &handled);
        return handled != FALSE;
    };

    // No field has focus: typing goes nowhere and keys are left for the window's shortcuts.
    g_signal_emit_by_name(inputMethod, "commit", "lost");
    EXPECT_FALSE(pressKey(GDK_KEY_BackSpace));
    EXPECT_EQ(field->text(), "");

    click(field->convertPointTo({80, 15}, nullptr));
    desktop->runFor(50ms);
    ASSERT_EQ(window->firstResponder(), field.get());
    g_signal_emit_by_name(inputMethod, "commit", "Caf\xc3\xa9s");
    EXPECT_EQ(field->text(), "Caf\xc3\xa9s");
    EXPECT_TRUE(pressKey(GDK_KEY_BackSpace));
    EXPECT_EQ(field->text(), "Caf\xc3\xa9");
    EXPECT_TRUE(pressKey(GDK_KEY_Return));
    EXPECT_FALSE(pressKey(GDK_KEY_a)) << "plain letters arrive through the input method";
}

TEST_F(DesktopScreen, RotatingTurnsTheWindowAndTellsTheScreen)
{
    auto root = std::make_shared<RootController>();
    show(root);
    struct Step {
        const char* action;
        double width;
        double height;
        int rotations;
    };
    const Step steps[] = {{"win.rotate-left", 480, 320, 1}, {"win.rotate-left", 320, 480, 2},
                          {"win.rotate-right", 480, 320, 3}, {"win.rotate-right", 320, 480, 4}};
    for (const auto& step : steps) {
        ASSERT_TRUE(gtk_widget_activate_action(shown->gtkWindow(), step.action, nullptr));
        EXPECT_EQ(window->bounds().size, (Size{step.width, step.height})) << step.action;
        EXPECT_EQ(root->rotations, step.rotations);
        EXPECT_TRUE(desktop->runUntil([&] {
            return gtk_widget_get_width(screenWidget()) == int(step.width) && gtk_widget_get_height(screenWidget()) == int(step.height);
        }, 5s)) << step.action << ": widget is " << gtk_widget_get_width(screenWidget()) << " x " << gtk_widget_get_height(screenWidget());
    }
    // The window is the phone's width, no wider (the header's title gives way).
    EXPECT_EQ(gtk_widget_get_width(shown->gtkWindow()), 320);
    EXPECT_EQ(root->heard, InterfaceOrientation::Portrait);
    // Zoom In makes the widget a quarter larger; Actual Size puts it back.
    ASSERT_TRUE(gtk_widget_activate_action(shown->gtkWindow(), "win.zoom-in", nullptr));
    EXPECT_TRUE(desktop->runUntil([&] { return gtk_widget_get_width(screenWidget()) == 400; }));
    ASSERT_TRUE(gtk_widget_activate_action(shown->gtkWindow(), "win.actual-size", nullptr));
    EXPECT_TRUE(desktop->runUntil([&] { return gtk_widget_get_width(screenWidget()) == 320; }));
}

// The window's title takes the room between the header's sides: cut short only where the phone's
// width leaves too little, whole once the window is zoomed wide enough, never widening it.
TEST_F(DesktopScreen, TheTitleShowsWholeWhereThereIsRoom)
{
    auto root = std::make_shared<RootController>();
    window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    window->setRootViewController(root);
    shown = std::make_unique<DesktopWindow>(window, "The Valley Gazette and Herald");
    shown->present();
    auto* header = gtk_window_get_titlebar(GTK_WINDOW(shown->gtkWindow()));
    ASSERT_TRUE(GTK_IS_HEADER_BAR(header));
    auto* title = gtk_header_bar_get_title_widget(GTK_HEADER_BAR(header));
    ASSERT_TRUE(title);
    auto wholeWidth = [&] {
        auto* layout = gtk_widget_create_pango_layout(title, "The Valley Gazette and Herald");
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        g_object_unref(layout);
        return width;
    };
    ASSERT_TRUE(desktop->runUntil([&] { return gtk_widget_get_width(title) > 0; }));
    EXPECT_EQ(gtk_widget_get_width(shown->gtkWindow()), 320);
    EXPECT_LT(gtk_widget_get_width(title), wholeWidth()) << "at the phone's width the title is cut";
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(gtk_widget_activate_action(shown->gtkWindow(), "win.zoom-in", nullptr));
    EXPECT_TRUE(desktop->runUntil([&] { return gtk_widget_get_width(title) >= wholeWidth(); }, 5s))
        << "zoomed to " << gtk_widget_get_width(shown->gtkWindow()) << " pixels the title has " << gtk_widget_get_width(title)
        << " of the " << wholeWidth() << " it needs";
}

TEST_F(DesktopScreen, NativesArePlacedAtTheirFramesAndFollowVisibility)
{
    auto root = std::make_shared<RootController>();
    show(root);
    auto native = std::make_shared<SolidNativeView>(Rect{10, 30, 200, 100}, 0, 0, 1);
    auto holder = std::make_shared<View>(Rect{50, 100, 250, 200});
    holder->addSubview(native);
    // A button under the native: clicks on the page are the page's, never the button's.
    auto button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setFrame({70, 140, 150, 80});
    int pressed = 0;
    button->addTarget(ControlEventTouchUpInside, [&](Control&) { ++pressed; });
    root->view()->addSubview(button);
    root->view()->addSubview(holder);
    ASSERT_TRUE(desktop->runUntil([&] { return gtk_widget_get_parent(native->area()) == screenWidget(); }));
    auto allocation = [&] {
        GtkAllocation a{};
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_get_allocation(native->area(), &a);
        G_GNUC_END_IGNORE_DEPRECATIONS
        return a;
    };
    // Window coordinates: the holder's origin plus the native's, below the root view's origin.
    Rect expected = native->convertRectTo(native->bounds(), nullptr);
    EXPECT_TRUE(desktop->runUntil([&] { return allocation().x == int(expected.minX()) && allocation().y == int(expected.minY()); }));
    EXPECT_EQ(allocation().width, 200);
    EXPECT_EQ(allocation().height, 100);
    EXPECT_TRUE(shown->screen().nativeChildAt(expected.midX(), expected.midY()));
    EXPECT_FALSE(shown->screen().nativeChildAt(5, 5));
    click({expected.midX(), expected.midY()});
    desktop->runFor(50ms);
    EXPECT_EQ(pressed, 0) << "the canvas took a click meant for the native";

    holder->setHidden(true);
    EXPECT_TRUE(desktop->runUntil([&] { return !gtk_widget_get_child_visible(native->area()); }));
    EXPECT_FALSE(shown->screen().nativeChildAt(expected.midX(), expected.midY()));
    click({expected.midX(), expected.midY()});
    desktop->runFor(50ms);
    EXPECT_EQ(pressed, 1) << "with the native hidden the button is reachable";
    holder->setHidden(false);
    EXPECT_TRUE(desktop->runUntil([&] { return gtk_widget_get_child_visible(native->area()); }));
    native->removeFromSuperview();
    EXPECT_TRUE(desktop->runUntil([&] { return gtk_widget_get_parent(native->area()) == nullptr; }));
}

TEST_F(DesktopScreen, WindowPictureKeepsTheTreesZOrderOverANative)
{
    auto root = std::make_shared<RootController>();
    show(root);
    root->view()->setBackgroundColour(Colour::white());
    auto red = std::make_shared<View>(Rect{20, 20, 80, 80});
    red->setBackgroundColour(Colour::rgb255(255, 0, 0));
    auto under = std::make_shared<View>(Rect{70, 200, 40, 40}); // before the native: hidden by it
    under->setBackgroundColour(Colour::rgb255(255, 0, 255));
    auto native = std::make_shared<SolidNativeView>(Rect{60, 180, 200, 150}, 0, 0, 1);
    auto over = std::make_shared<View>(Rect{150, 230, 60, 60}); // after it: on top
    over->setBackgroundColour(Colour::rgb255(0, 255, 0));
    for (const auto& view : {red, under, std::static_pointer_cast<View>(native), over})
        root->view()->addSubview(view);
    ASSERT_TRUE(desktop->runUntil([&] { return gtk_widget_get_parent(native->area()) == screenWidget(); }));

    auto path = std::filesystem::temp_directory_path() / ("kitewing-window-" + std::to_string(getpid()) + ".png");
    std::optional<bool> written;
    shown->capturePNG(path, [&](bool ok) { written = ok; });
    ASSERT_TRUE(desktop->runUntil([&] { return written.has_value(); }));
    ASSERT_TRUE(*written);
    auto picture = Image::imageWithContentsOfFile(path);
    ASSERT_TRUE(picture);
    if (!std::getenv("KW_KEEP_PICTURES"))
        std::filesystem::remove(path);
    double offsetX = 0;
    double offsetY = 0;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    ASSERT_TRUE(gtk_widget_translate_coordinates(screenWidget(), shown->gtkWindow(), 0, 0, &offsetX, &offsetY));
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto pixels = picture->rgbaPixels();
    auto colourAt = [&](Point windowPoint) {
        Point base = root->view()->convertPointTo(windowPoint, nullptr);
        int x = int(base.x + offsetX);
        int y = int(base.y + offsetY);
        std::size_t i = (std::size_t(y) * std::size_t(picture->width()) + std::size_t(x)) * 4;
        return std::array<int, 3>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    struct Case {
        const char* what;
        Point at; // the root view's points
        std::array<int, 3> colour;
    };
    const Case cases[] = {
        {"a coloured view", {60, 60}, {255, 0, 0}},
        {"the root's background", {250, 60}, {255, 255, 255}},
        {"the native", {100, 300}, {0, 0, 255}},
        {"a view before the native, under it", {90, 220}, {0, 0, 255}},
        {"a view after the native, over it", {180, 260}, {0, 255, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colourAt(c.at), c.colour) << c.what;
}

TEST_F(DesktopScreen, DrawsOnlyWhenTheWindowAsks)
{
    auto root = std::make_shared<RootController>();
    show(root);
    auto view = std::make_shared<View>(Rect{20, 20, 80, 80});
    root->view()->addSubview(view);
    desktop->runFor(300ms);
    auto before = shown->screen().snapshotCount();
    desktop->runFor(500ms);
    EXPECT_EQ(shown->screen().snapshotCount(), before) << "redrawn with nothing changed";
    view->setBackgroundColour(Colour::rgb255(0, 128, 0));
    EXPECT_TRUE(desktop->runUntil([&] { return shown->screen().snapshotCount() > before; }));
}

// The first label in the window whose text holds `part`, searching the whole tree.
const Label* findLabel(const View& view, const std::string& part)
{
    if (auto* label = dynamic_cast<const Label*>(&view); label && !label->isHidden() && label->text().find(part) != std::string::npos)
        return label;
    for (const auto& subview : view.subviews()) {
        if (const auto* found = findLabel(*subview, part))
            return found;
    }
    return nullptr;
}

// The screen `kitewing run` shows, clicked through as a user would; KW_KEEP_PICTURES=1 keeps a
// picture of each step in the temporary folder to look at.
TEST_F(DesktopScreen, DemoScreenClickThrough)
{
    show(makeDemoScreen());
    auto picture = [&](const std::string& name) {
        auto path = std::filesystem::temp_directory_path() / ("kitewing-demo-" + name + ".png");
        std::optional<bool> written;
        shown->capturePNG(path, [&](bool ok) { written = ok; });
        EXPECT_TRUE(desktop->runUntil([&] { return written.has_value(); }));
        EXPECT_TRUE(written.value_or(false)) << name;
        if (!std::getenv("KW_KEEP_PICTURES"))
            std::filesystem::remove(path);
    };
    ASSERT_TRUE(findLabel(*window, "Row 3"));
    picture("list");

    // Status bar 20, navigation bar 44, rows of 44: the third row's middle.
    click({160, 20 + 44 + 2 * 44 + 22});
    EXPECT_TRUE(desktop->runUntil([&] { return findLabel(*window, "This is row 3 of 50") != nullptr; }, 5s));
    desktop->runFor(600ms); // the push's slide
    picture("detail");

    // The second of two tabs, in the bar at the bottom.
    click({240, 480 - 24});
    ASSERT_TRUE(desktop->runUntil([&] { return findLabel(*window, "Nothing typed yet") != nullptr; }, 5s));
    click({160, 20 + 44 + 20 + 15});
    desktop->runFor(50ms);
    g_signal_emit_by_name(shown->screen().inputMethod(), "commit", "hello");
    click({80, 20 + 44 + 64 + 18});
    EXPECT_TRUE(desktop->runUntil([&] { return findLabel(*window, "You typed: hello") != nullptr; }, 5s));
    picture("echo");

    ASSERT_TRUE(gtk_widget_activate_action(shown->gtkWindow(), "win.rotate-left", nullptr));
    EXPECT_EQ(window->bounds().size, (Size{480, 320}));
    EXPECT_TRUE(desktop->runUntil([&] { return gtk_widget_get_width(screenWidget()) == 480; }, 5s));
    const Label* echo = findLabel(*window, "You typed: hello");
    ASSERT_TRUE(echo);
    EXPECT_GT(echo->bounds().width(), 400) << "the label follows the turned width";
    picture("landscape");
}

// Touchscreen fingers are fingers of their own; a touchpad pinch becomes two fingers spreading
// about its centre, as on the phone.
TEST_F(DesktopScreen, FingersAndPinchesBecomeMultiTouchEvents)
{
    auto recording = std::make_shared<RecordingWindow>();
    show(std::make_shared<RootController>(), recording);
    auto& screen = shown->screen();
    auto began = static_cast<int>(TouchPhase::Began);
    auto moved = static_cast<int>(TouchPhase::Moved);
    auto ended = static_cast<int>(TouchPhase::Ended);
    screen.touch(1, 100, 200, began);
    screen.touch(2, 200, 200, began);
    screen.touch(2, 220, 210, moved);
    screen.touch(1, 100, 200, ended);
    screen.touch(2, 220, 210, ended);
    screen.touch(2, 220, 210, moved); // a finger already lifted: nothing
    screen.pinchBegan(160, 240);
    screen.pinchChanged(2);
    screen.pinchEnded();
    using Seen = RecordingWindow::Seen;
    const std::vector<Seen> expected{
        {1, 1, 0, 0, 0}, {2, 1, 0, 0, 100}, {2, 0, 1, 0, 120}, {2, 0, 0, 1, 120}, {1, 0, 0, 1, 0}, // two fingers
        {2, 2, 0, 0, 100}, {2, 0, 2, 0, 200}, {2, 0, 0, 2, 100},                                  // the pinch
    };
    ASSERT_EQ(recording->seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& a = recording->seen[i];
        const auto& e = expected[i];
        EXPECT_EQ(a.fingers, e.fingers) << "event " << i;
        EXPECT_EQ(a.began, e.began) << "event " << i;
        EXPECT_EQ(a.moved, e.moved) << "event " << i;
        EXPECT_EQ(a.ended, e.ended) << "event " << i;
        EXPECT_DOUBLE_EQ(a.span, e.span) << "event " << i;
    }
}

TEST_F(DesktopScreen, DesktopPlatformHasEveryFacility)
{
    auto platform = createGtkPlatform();
    const auto& f = platform->facilities();
    EXPECT_TRUE(f.runLoop && f.reachability && f.alertPresenter && f.urlOpener && f.webViews && f.moviePlayers);
    // Addresses without a scheme are never handed to the system.
    EXPECT_FALSE(f.urlOpener->canOpenURL("no scheme here"));
    EXPECT_FALSE(f.urlOpener->openURL("no scheme here"));
}

// What `kitewing run` does: the window opens in an application, and closing it ends the run
// with status 0.
TEST_F(DesktopScreen, RunEndsWhenTheWindowIsClosed)
{
    bool built = false;
    int status = runDesktopWindow("Run test", [&] {
        built = true;
        // Once the window is up, close it as the user would.
        g_timeout_add(200, [](gpointer) -> gboolean {
            GListModel* toplevels = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
                auto* toplevel = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
                if (gtk_widget_get_visible(GTK_WIDGET(toplevel)))
                    gtk_window_close(toplevel);
                g_object_unref(toplevel);
            }
            return G_SOURCE_REMOVE;
        }, nullptr);
        return std::static_pointer_cast<ViewController>(std::make_shared<RootController>());
    });
    EXPECT_TRUE(built);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(Application::shared().keyWindow()) << "the window is gone with the run";
}


// The app's window watching a real web page in the desktop window: what the user does on the page
// stays the page's, and the window hears of it too.
class WatchedPage : public DesktopScreen {
protected:
    struct PageDelegate final : WebViewDelegate {
        std::vector<std::pair<std::string, WebViewNavigationType>> offers;
        int finished = 0;
        bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override
        {
            offers.emplace_back(url, type);
            return type != WebViewNavigationType::LinkClicked;
        }
        void webViewDidFinishLoad(WebView&) override { ++finished; }
    };

    void SetUp() override
    {
        DesktopScreen::SetUp();
        if (IsSkipped())
            return;
        desktop.reset();
        desktop = std::make_unique<test::Desktop>(test::Desktop::Choices{.webViews = createGtkWebViewProvider()});
        for (auto* name : {SnoopWindow::singleTapNotification, SnoopWindow::autoHideNavBarNotification}) {
            m_subscriptions.push_back(NotificationCenter::defaultCenter().addObserver(name, nullptr, [this, name](const Notification&) {
                ++heard[name];
            }));
        }
        auto root = std::make_shared<RootController>();
        snoop = std::make_shared<SnoopWindow>(Rect{0, 0, 320, 480});
        show(root, snoop);
        page = std::make_shared<WebView>(Rect{0, 44, 320, 372});
        page->setDelegate(delegate);
        root->view()->addSubview(page);
        snoop->setWebView(page);
        page->loadHTMLString("<html><body style='margin:0'><a id='link' href='http://example.invalid/story'"
                             " style='display:block;height:300px;background:#ccc'>a link</a>"
                             "<div style='height:2000px'></div></body></html>",
                             std::string("http://example.invalid/"));
        ASSERT_TRUE(desktop->runUntil([&] { return delegate->finished > 0 && gtk_widget_get_parent(page_widget()) == screenWidget(); }));
        // The page, in widget pixels: the root view starts below the status bar.
        Rect frame = page->convertRectTo(page->bounds(), nullptr);
        inside = {frame.midX(), frame.minY() + 100};
        ASSERT_TRUE(desktop->runUntil([&] { return shown->screen().nativeChildAt(inside.x, inside.y); }));
    }
    void TearDown() override
    {
        m_subscriptions.clear();
        if (snoop)
            snoop->setWebView({});
        page.reset();
        DesktopScreen::TearDown();
    }
    GtkWidget* page_widget() const { return static_cast<GtkWidget*>(page->nativeHandle()); }

    std::shared_ptr<SnoopWindow> snoop;
    std::shared_ptr<WebView> page;
    std::shared_ptr<PageDelegate> delegate = std::make_shared<PageDelegate>();
    std::map<std::string, int> heard;
    Point inside;

private:
    std::vector<NotificationCenter::Subscription> m_subscriptions;
};

TEST_F(WatchedPage, ClicksDragsAndWheelTurnsOverThePageReachTheWindow)
{
    auto& screen = shown->screen();
    // A click: one "SingleTap", at once, and nothing later.
    screen.observePointerDown(inside.x, inside.y);
    screen.observePointerUp(inside.x + 2, inside.y + 1);
    EXPECT_EQ(heard[SnoopWindow::singleTapNotification], 1);
    desktop->runFor(700ms);
    EXPECT_EQ(heard[SnoopWindow::singleTapNotification], 1);
    EXPECT_EQ(heard[SnoopWindow::autoHideNavBarNotification], 0);

    // A wheel burst: "AutoHideNavBar" half a second after the last turn, once.
    for (int i = 0; i < 3; ++i) {
        screen.observeScroll(inside.x, inside.y);
        desktop->runFor(200ms);
    }
    EXPECT_EQ(heard[SnoopWindow::autoHideNavBarNotification], 0);
    EXPECT_TRUE(desktop->runUntil([&] { return heard[SnoopWindow::autoHideNavBarNotification] == 1; }, 2s));
    desktop->runFor(700ms);
    EXPECT_EQ(heard[SnoopWindow::autoHideNavBarNotification], 1);
    EXPECT_EQ(heard[SnoopWindow::singleTapNotification], 1);

    // A drag across the page is no tap.
    screen.observePointerDown(inside.x, inside.y);
    screen.observePointerMoved(inside.x, inside.y - 60);
    screen.observePointerUp(inside.x, inside.y - 120);
    EXPECT_TRUE(desktop->runUntil([&] { return heard[SnoopWindow::autoHideNavBarNotification] == 2; }, 2s));
    EXPECT_EQ(heard[SnoopWindow::singleTapNotification], 1);

    // Outside the page (the status bar), or with no page watched, the window hears nothing.
    screen.observePointerDown(160, 5);
    screen.observePointerUp(160, 5);
    screen.observeScroll(160, 5);
    snoop->setWebView({});
    desktop->runFor(700ms);
    screen.observePointerDown(inside.x, inside.y);
    screen.observePointerUp(inside.x, inside.y);
    desktop->runFor(700ms);
    EXPECT_EQ(heard[SnoopWindow::singleTapNotification], 1);
    EXPECT_EQ(heard[SnoopWindow::autoHideNavBarNotification], 2);
}

// A real click and a real wheel turn, through the X server (xdotool): the page follows the click
// as a link click and the window hears a tap; the page scrolls under the wheel and the window
// hears the turn (X's wheel events carry no place of their own).
TEST_F(WatchedPage, ARealClickAndWheelAreThePagesAndTheWindowHearsThem)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    std::string title = "Watched page " + std::to_string(getpid());
    gtk_window_set_title(GTK_WINDOW(shown->gtkWindow()), title.c_str());
    desktop->runFor(300ms);
    // Where the page's middle is, in the GTK window's own coordinates.
    graphene_point_t at;
    graphene_point_t local;
    graphene_point_init(&local, static_cast<float>(inside.x), static_cast<float>(inside.y));
    ASSERT_TRUE(gtk_widget_compute_point(screenWidget(), shown->gtkWindow(), &local, &at));
    double sx = 0;
    double sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(shown->gtkWindow()), &sx, &sy);
    std::string command = "xdotool search --sync --name '" + title + "' mousemove --window %1 "
        + std::to_string(static_cast<int>(at.x + sx)) + " " + std::to_string(static_cast<int>(at.y + sy)) + " click 1";
    auto offered = delegate->offers.size();
    std::thread clicker([command] { std::system(command.c_str()); });
    bool clicked = desktop->runUntil([&] { return delegate->offers.size() > offered; }, 10s);
    clicker.join();
    ASSERT_TRUE(clicked) << "the page never saw the click";
    EXPECT_EQ(delegate->offers.back().first, "http://example.invalid/story");
    EXPECT_EQ(delegate->offers.back().second, WebViewNavigationType::LinkClicked);
    EXPECT_TRUE(desktop->runUntil([&] { return heard[SnoopWindow::singleTapNotification] == 1; }, 2s));
    desktop->runFor(700ms);
    EXPECT_EQ(heard[SnoopWindow::autoHideNavBarNotification], 0);

    std::string wheel = "xdotool search --sync --name '" + title + "' mousemove --window %1 "
        + std::to_string(static_cast<int>(at.x + sx)) + " " + std::to_string(static_cast<int>(at.y + sy)) + " click 5 click 5";
    std::thread turner([wheel] { std::system(wheel.c_str()); });
    bool turned = desktop->runUntil([&] { return heard[SnoopWindow::autoHideNavBarNotification] == 1; }, 5s);
    turner.join();
    EXPECT_TRUE(turned) << "the window never heard the wheel";
    EXPECT_EQ(heard[SnoopWindow::singleTapNotification], 1) << "a wheel turn is no tap";
}

// Real keys and clicks through the X server (xdotool), as a person's come: the window's input
// focus, GTK's focus among its widgets, the input method and the capture phase all take part.
class RealInput : public DesktopScreen {
protected:
    void SetUp() override
    {
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        DesktopScreen::SetUp();
        if (IsSkipped())
            return;
        // Real pages, for the keys a page would otherwise keep.
        desktop.reset();
        desktop = std::make_unique<test::Desktop>(test::Desktop::Choices{.webViews = createGtkWebViewProvider()});
    }
    void showTitled(std::shared_ptr<ViewController> controller)
    {
        show(std::move(controller));
        title = "Real input " + std::to_string(getpid()) + " " + std::to_string(++shows);
        gtk_window_set_title(GTK_WINDOW(shown->gtkWindow()), title.c_str());
        desktop->runFor(300ms);
    }
    // Runs `xdotool search <the window> windowfocus <args>` while the main loop turns.
    void xdotool(const std::string& args)
    {
        std::string command = "xdotool search --sync --name '" + title + "' windowfocus --sync %1 " + args + " >/dev/null 2>&1";
        std::atomic<bool> done = false;
        std::thread runner([&] {
            std::system(command.c_str());
            done = true;
        });
        desktop->runUntil([&] { return done.load(); }, 10s);
        runner.join();
        desktop->runFor(200ms);
    }
    void keys(const std::string& names) { xdotool("key --delay 80 " + names); }
    // A click at a window point, in the X window's coordinates.
    void clickAt(Point point)
    {
        graphene_point_t at;
        graphene_point_t local;
        double zoom = shown->screen().zoom();
        graphene_point_init(&local, static_cast<float>(point.x * zoom), static_cast<float>(point.y * zoom));
        ASSERT_TRUE(gtk_widget_compute_point(screenWidget(), shown->gtkWindow(), &local, &at));
        double sx = 0;
        double sy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(shown->gtkWindow()), &sx, &sy);
        xdotool("mousemove --window %1 " + std::to_string(static_cast<int>(at.x + sx)) + " " + std::to_string(static_cast<int>(at.y + sy))
                + " click 1");
    }
    // The phone's screen as GTK painted it: the colour at a window point, as 0xRRGGBB.
    std::uint32_t paintedColourAt(Point point)
    {
        auto path = std::filesystem::temp_directory_path() / ("kitewing-keys-" + std::to_string(getpid()) + ".png");
        std::optional<bool> written;
        shown->capturePNG(path, [&](bool ok) { written = ok; }, DesktopWindow::CaptureArea::Screen);
        EXPECT_TRUE(desktop->runUntil([&] { return written.has_value(); }));
        GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
        std::filesystem::remove(path);
        if (!picture)
            return 0;
        int x = static_cast<int>(point.x * shown->screen().zoom());
        int y = static_cast<int>(point.y * shown->screen().zoom());
        const guchar* pixel = gdk_pixbuf_read_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) + x * gdk_pixbuf_get_n_channels(picture);
        std::uint32_t colour = (std::uint32_t(pixel[0]) << 16) | (std::uint32_t(pixel[1]) << 8) | pixel[2];
        g_object_unref(picture);
        return colour;
    }
    static bool isRingColour(std::uint32_t colour)
    {
        Colour ring = View::focusRingColour();
        auto near = [](int a, double b) { return std::abs(a - int(b * 255)) < 40; };
        return near(int(colour >> 16), ring.r) && near(int((colour >> 8) & 0xff), ring.g) && near(int(colour & 0xff), ring.b);
    }
    // The page's widget, or a widget in it, has GTK's focus.
    bool focusInNative() const
    {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(shown->gtkWindow()));
        return focus && focus != screenWidget() && gtk_widget_is_ancestor(focus, screenWidget());
    }

    std::string title;
    int shows = 0;
};

// A screen of a list under a bar with a button: Tab walks to the list's row, drawn with a ring,
// Down moves it, Return opens the row.
TEST_F(RealInput, TabMovesTheFocusAndTheRingIsDrawn)
{
    auto list = std::make_shared<ListController>();
    auto stack = std::make_shared<NavigationController>(list);
    int edits = 0;
    list->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("Edit", BarButtonItemStyle::Bordered, [&](BarButtonItem&) { ++edits; }));
    showTitled(stack);
    auto& table = *list->table;
    auto rowEdge = [&](int row) {
        Rect rect = table.convertRectTo(table.rectForRowAtIndexPath(IndexPath::forRow(row, 0)), nullptr);
        return Point{rect.minX() + 2, rect.midY()};
    };
    EXPECT_FALSE(isRingColour(paintedColourAt(rowEdge(0))));

    keys("Tab");
    EXPECT_EQ(window->focusedView(), stack->navigationBar()->rightItemView().get());
    keys("Return");
    EXPECT_EQ(edits, 1);
    keys("Tab Down");
    ASSERT_EQ(window->focusedView(), list->table.get());
    EXPECT_EQ(table.focusedRow(), IndexPath::forRow(1, 0));
    EXPECT_TRUE(isRingColour(paintedColourAt(rowEdge(1))));
    EXPECT_FALSE(isRingColour(paintedColourAt(rowEdge(0))));
    // Shift+Tab goes back to the bar's button, and from there out of the screen to the window's
    // menu button; Tab comes back in on the first control.
    keys("shift+Tab");
    EXPECT_EQ(window->focusedView(), stack->navigationBar()->rightItemView().get());
    keys("shift+Tab");
    EXPECT_EQ(window->focusedView(), nullptr);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(shown->gtkWindow()));
    EXPECT_TRUE(focus && GTK_IS_MENU_BUTTON(gtk_widget_get_ancestor(focus, GTK_TYPE_MENU_BUTTON))) << (focus ? G_OBJECT_TYPE_NAME(focus) : "nothing");
    keys("Tab");
    EXPECT_EQ(window->focusedView(), stack->navigationBar()->rightItemView().get());
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(shown->gtkWindow())), screenWidget());
}

// A story is a web page: after a click into it the page has the keyboard, yet Escape still leaves
// it and Ctrl+Left still turns the device.
TEST_F(RealInput, EscapeAndCtrlLeftWorkAfterAClickIntoAPage)
{
    auto list = std::make_shared<ListController>();
    auto stack = std::make_shared<NavigationController>(list);
    showTitled(stack);
    auto story = std::make_shared<RootController>();
    story->setTitle("Story");
    auto page = std::make_shared<WebView>(story->view()->bounds());
    story->view()->addSubview(page);
    int loaded = 0;
    struct Loaded final : WebViewDelegate {
        int* count;
        explicit Loaded(int* c) : count(c) { }
        void webViewDidFinishLoad(WebView&) override { ++*count; }
    };
    auto delegate = std::make_shared<Loaded>(&loaded);
    page->setDelegate(delegate);
    page->loadHTMLString("<html><body><p>A story to read.</p><input id='reply'></body></html>", std::string("http://example.invalid/"));
    stack->pushViewController(story, false);
    ASSERT_TRUE(desktop->runUntil([&] { return loaded > 0 && gtk_widget_get_parent(static_cast<GtkWidget*>(page->nativeHandle())) == screenWidget(); }));
    desktop->runFor(300ms);

    Rect frame = page->convertRectTo(page->bounds(), nullptr);
    clickAt({frame.midX(), frame.midY()});
    ASSERT_TRUE(desktop->runUntil([&] { return focusInNative(); }, 5s)) << "the click gave the page the keyboard";

    keys("ctrl+Left");
    EXPECT_TRUE(desktop->runUntil([&] { return window->bounds().size == Size{480, 320}; }, 5s)) << "the page swallowed Ctrl+Left";
    keys("ctrl+Right");
    EXPECT_TRUE(desktop->runUntil([&] { return window->bounds().size == Size{320, 480}; }, 5s));

    keys("Escape");
    EXPECT_TRUE(desktop->runUntil([&] { return stack->topViewController() == list.get(); }, 5s)) << "Escape did not leave the story";
    page->setDelegate({});
}

// A click inside a field's text puts the caret there; typing (through the input method) goes in
// at it.
TEST_F(RealInput, AClickMovesTheCaretAndTypingGoesThere)
{
    auto root = std::make_shared<RootController>();
    auto field = std::make_shared<TextField>(Rect{20, 60, 280, 31});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setText("Hello world");
    root->view()->addSubview(field);
    showTitled(root);
    Rect box = field->convertRectTo(field->bounds(), nullptr);
    // Into the field, at its end; then a second click at the start of the text.
    clickAt({box.maxX() - 10, box.midY()});
    ASSERT_TRUE(desktop->runUntil([&] { return field->isFirstResponder(); }, 5s));
    EXPECT_EQ(field->selectedRange(), (TextRange{11, 0}));
    clickAt({box.minX() + 9, box.midY()});
    EXPECT_TRUE(desktop->runUntil([&] { return field->selectedRange() == TextRange{0, 0}; }, 5s));
    xdotool("type --delay 50 Oh");
    EXPECT_TRUE(desktop->runUntil([&] { return field->text() == "OhHello world"; }, 5s)) << field->text();
    // The arrows and Shift select; typing replaces the selection.
    keys("End shift+Left shift+Left shift+Left shift+Left shift+Left");
    EXPECT_EQ(field->selectedRange(), (TextRange{8, 5}));
    xdotool("type --delay 50 there");
    EXPECT_TRUE(desktop->runUntil([&] { return field->text() == "OhHello there"; }, 5s)) << field->text();
    // Through the desktop's clipboard and back.
    keys("ctrl+a ctrl+c End ctrl+v");
    EXPECT_TRUE(desktop->runUntil([&] { return field->text() == "OhHello thereOhHello there"; }, 5s)) << field->text();

    // The window's own shortcuts come before the text's: Ctrl+W closes the window.
    int closeRequests = 0;
    SignalConnection closing(shown->gtkWindow(), "close-request", G_CALLBACK(+[](GtkWindow*, gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return TRUE; // the test takes the window down itself
    }), &closeRequests);
    keys("ctrl+w");
    EXPECT_TRUE(desktop->runUntil([&] { return closeRequests == 1; }, 5s));
    EXPECT_EQ(field->text(), "OhHello thereOhHello there");
}

} // namespace
} // namespace kw
