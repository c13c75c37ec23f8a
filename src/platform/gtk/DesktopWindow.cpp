#include "platform/gtk/DesktopWindow.h"

#include "platform/gtk/ScreenWidget.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"

#include <gtk/gtk.h>

namespace kw {

namespace {

struct MenuAction {
    const char* name;
    const char* label;
    void (DesktopWindow::*run)();
    std::vector<const char*> accelerators;
};

const std::vector<MenuAction>& menuActions()
{
    static const std::vector<MenuAction> actions{
        {"rotate-left", "Rotate Left", &DesktopWindow::rotateLeft, {"<Control>Left"}},
        {"rotate-right", "Rotate Right", &DesktopWindow::rotateRight, {"<Control>Right"}},
        {"zoom-in", "Zoom In", &DesktopWindow::zoomIn, {"<Control>plus", "<Control>equal", "<Control>KP_Add"}},
        {"zoom-out", "Zoom Out", &DesktopWindow::zoomOut, {"<Control>minus", "<Control>KP_Subtract"}},
        {"actual-size", "Actual Size", &DesktopWindow::actualSize, {"<Control>0", "<Control>KP_0"}},
        {"close", "Close", &DesktopWindow::close, {"<Control>w", "<Control>q"}},
    };
    return actions;
}

void onAction(GSimpleAction* action, GVariant*, gpointer data)
{
    auto* window = static_cast<DesktopWindow*>(data);
    const char* name = g_action_get_name(G_ACTION(action));
    for (const auto& entry : menuActions()) {
        if (g_strcmp0(entry.name, name) == 0)
            (window->*entry.run)();
    }
}

constexpr double zoomStep = 1.25;

} // namespace

struct DesktopWindow::Capture {
    std::filesystem::path path;
    CaptureArea area = CaptureArea::Window;
    std::function<void(bool)> done;
    guint tick = 0;
    GRef<GdkFrameClock> clock;
    SignalConnection afterPaint;
};

DesktopWindow::DesktopWindow(std::shared_ptr<Window> window, const std::string& title, GtkApplication* application)
{
    window->makeKeyAndVisible();
    m_screen = std::make_shared<ScreenWidget>(std::move(window));
    // GTK keeps its toplevels itself; this reference keeps the window while we use it.
    m_gtkWindow = GRef<GtkWidget>(application ? gtk_application_window_new(application) : gtk_window_new());
    auto* gtkWindow = m_gtkWindow.get();
    gtk_window_set_title(GTK_WINDOW(gtkWindow), title.c_str());
    // The phone's screen has one size; the window follows it (turned, zoomed) and no other.
    gtk_window_set_resizable(GTK_WINDOW(gtkWindow), FALSE);

    m_actions = GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
    auto* actions = m_actions.get();
    auto menu = GRef<GMenu>::adopt(g_menu_new());
    auto* shortcuts = gtk_shortcut_controller_new();
    for (const auto& entry : menuActions()) {
        auto action = GRef<GSimpleAction>::adopt(g_simple_action_new(entry.name, nullptr));
        m_actionSignals.emplace_back(action.get(), "activate", G_CALLBACK(onAction), this);
        g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(action.get()));
        std::string detailed = std::string("win.") + entry.name;
        g_menu_append(menu.get(), entry.label, detailed.c_str());
        for (const char* accelerator : entry.accelerators) {
            gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                                 gtk_shortcut_new(gtk_shortcut_trigger_parse_string(accelerator),
                                                                  gtk_named_action_new(detailed.c_str())));
        }
    }
    gtk_widget_insert_action_group(gtkWindow, "win", G_ACTION_GROUP(actions));
    // On the way down to the focused widget: a page with the keyboard never sees them, so the
    // window turns, zooms and closes wherever the focus is.
    gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(gtkWindow, shortcuts);

    auto* header = gtk_header_bar_new();
    auto* menuButton = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menuButton), "open-menu-symbolic");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton), G_MENU_MODEL(menu.get()));
    gtk_widget_set_tooltip_text(menuButton, "Device");
    gtk_header_bar_pack_start(GTK_HEADER_BAR(header), menuButton);
    // The header centres its title between equal sides, and the window takes the width its parts
    // ask for: a title asking for its whole text would make the window wider than the phone. So
    // the title asks for a few characters and, given the width between the sides (it expands),
    // shows as much of itself as fits there, ellipsized only when it must: all of it once the
    // window is zoomed or turned wide enough.
    auto* titleLabel = gtk_inscription_new(title.c_str());
    gtk_inscription_set_nat_chars(GTK_INSCRIPTION(titleLabel), 4);
    gtk_inscription_set_min_chars(GTK_INSCRIPTION(titleLabel), 1);
    gtk_inscription_set_text_overflow(GTK_INSCRIPTION(titleLabel), GTK_INSCRIPTION_OVERFLOW_ELLIPSIZE_END);
    gtk_inscription_set_xalign(GTK_INSCRIPTION(titleLabel), 0.5f);
    gtk_widget_set_hexpand(titleLabel, TRUE);
    // One line high, so it never breaks into two.
    gtk_widget_set_valign(titleLabel, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(titleLabel, "title");
    gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header), titleLabel);
    gtk_window_set_titlebar(GTK_WINDOW(gtkWindow), header);
    // Exactly the size it asks for, wherever the window ends up larger.
    gtk_widget_set_halign(m_screen->widget(), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(m_screen->widget(), GTK_ALIGN_CENTER);
    gtk_window_set_child(GTK_WINDOW(gtkWindow), m_screen->widget());
    gtk_widget_grab_focus(m_screen->widget());
}

DesktopWindow::~DesktopWindow()
{
    if (m_capture) {
        m_capture->done = nullptr;
        finishCapture(false);
    }
    // The menu's handlers point here: they go before anything else does.
    m_actionSignals.clear();
    gtk_window_destroy(GTK_WINDOW(m_gtkWindow.get()));
    m_screen.reset();
}

void DesktopWindow::present()
{
    gtk_window_present(GTK_WINDOW(m_gtkWindow.get()));
}

void DesktopWindow::rotateLeft()
{
    Application::shared().setDeviceOrientation(turnedLeft(Application::shared().deviceOrientation(), 1));
}

void DesktopWindow::rotateRight()
{
    Application::shared().setDeviceOrientation(turnedLeft(Application::shared().deviceOrientation(), -1));
}

void DesktopWindow::close()
{
    // As the title bar's close button: whoever watches close-request hears of it.
    gtk_window_close(GTK_WINDOW(m_gtkWindow.get()));
}

void DesktopWindow::zoomIn()
{
    m_screen->setZoom(m_screen->zoom() * zoomStep);
}

void DesktopWindow::zoomOut()
{
    m_screen->setZoom(m_screen->zoom() / zoomStep);
}

void DesktopWindow::actualSize()
{
    m_screen->setZoom(1);
}

namespace {

// `widget` (the window, or a widget in it) as painted, through the window's renderer; false
// while it has nothing to show yet.
bool writeWidgetPNG(GtkWidget* window, GtkWidget* widget, const std::filesystem::path& path, bool& painted)
{
    painted = false;
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    if (width <= 0 || height <= 0 || !renderer)
        return false;
    GskRenderNode* node = nullptr;
    {
        auto paintable = GRef<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
        node = gtk_snapshot_free_to_node(snapshot);
    }
    if (!node)
        return false;
    painted = true;
    graphene_rect_t viewport;
    graphene_rect_init(&viewport, 0.f, 0.f, static_cast<float>(width), static_cast<float>(height));
    auto texture = GRef<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node, &viewport));
    gsk_render_node_unref(node);
    return texture && gdk_texture_save_to_png(texture.get(), path.c_str());
}

} // namespace

void DesktopWindow::capturePNG(std::filesystem::path path, std::function<void(bool)> done, CaptureArea area)
{
    if (m_capture)
        finishCapture(false);
    m_capture = std::make_unique<Capture>();
    m_capture->path = std::move(path);
    m_capture->area = area;
    m_capture->done = std::move(done);
    // The frame clock exists once the window is realized: the first tick finds it.
    m_capture->tick = gtk_widget_add_tick_callback(
        m_gtkWindow.get(),
        [](GtkWidget* widget, GdkFrameClock* clock, gpointer data) -> gboolean {
            auto* self = static_cast<DesktopWindow*>(data);
            self->m_capture->tick = 0;
            self->m_capture->clock = GRef<GdkFrameClock>(clock);
            // Held by the capture, which this window owns: the handler goes with it.
            self->m_capture->afterPaint = SignalConnection(
                clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer owner) {
                    auto* me = static_cast<DesktopWindow*>(owner);
                    bool painted = false;
                    GtkWidget* gtkWindow = me->m_gtkWindow.get();
                    GtkWidget* shown = me->m_capture->area == CaptureArea::Screen ? me->m_screen->widget() : gtkWindow;
                    bool written = writeWidgetPNG(gtkWindow, shown, me->m_capture->path, painted);
                    if (!painted) {
                        gtk_widget_queue_draw(gtkWindow);
                        return;
                    }
                    me->finishCapture(written);
                }),
                self);
            gtk_widget_queue_draw(widget);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void DesktopWindow::finishCapture(bool written)
{
    auto capture = std::move(m_capture);
    if (!capture)
        return;
    if (capture->tick)
        gtk_widget_remove_tick_callback(m_gtkWindow.get(), capture->tick);
    // Off the frame clock before anyone hears of it.
    auto done = std::move(capture->done);
    capture.reset();
    if (done)
        done(written);
}

} // namespace kw
