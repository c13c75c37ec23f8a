// The floor of `kitewing run BUNDLE --png FILE` as a whole process: a bare GTK 4 application
// opens a window of the phone's size, and once it has been painted writes the window to FILE as
// a PNG the way the app does (its widget snapshot rendered by the window's renderer) and exits.
// It links GTK alone, so process start pays for nothing the app needs that it does not. Its
// window wears the same chrome as the app's (a header bar with a menu button and the title, and
// the window's own buttons), which GTK draws in the process: without it, under a display server
// with no window manager (Xvfb), a bare window would have no title bar at all.
//   kitewing-bare-window FILE.png
#include <gtk/gtk.h>

namespace {

const char* picture = nullptr;

void writeAndQuit(GtkWidget* window)
{
    int width = gtk_widget_get_width(window);
    int height = gtk_widget_get_height(window);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    GdkPaintable* paintable = gtk_widget_paintable_new(window);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (node && renderer) {
        graphene_rect_t viewport;
        graphene_rect_init(&viewport, 0.f, 0.f, float(width), float(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        gdk_texture_save_to_png(texture, picture);
        g_object_unref(texture);
    }
    if (node)
        gsk_render_node_unref(node);
    g_application_quit(G_APPLICATION(gtk_window_get_application(GTK_WINDOW(window))));
}

void activate(GtkApplication* application, gpointer)
{
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "Bare");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GMenu* menu = g_menu_new();
    g_menu_append(menu, "Turn Left", "win.left");
    g_menu_append(menu, "Turn Right", "win.right");
    GtkWidget* header = gtk_header_bar_new();
    GtkWidget* menuButton = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menuButton), "open-menu-symbolic");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton), G_MENU_MODEL(menu));
    g_object_unref(menu);
    gtk_header_bar_pack_start(GTK_HEADER_BAR(header), menuButton);
    GtkWidget* title = gtk_label_new("Bare");
    gtk_widget_add_css_class(title, "title");
    gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header), title);
    gtk_window_set_titlebar(GTK_WINDOW(window), header);
    // The phone's screen: 320 x 480 points under the header, as in the app's window.
    GtkWidget* screen = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(screen, 320, 480);
    gtk_window_set_child(GTK_WINDOW(window), screen);
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         g_signal_connect_swapped(gtk_widget_get_frame_clock(widget), "after-paint", G_CALLBACK(writeAndQuit), widget);
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(window));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        g_printerr("usage: kitewing-bare-window FILE.png\n");
        return 2;
    }
    picture = argv[1];
    GtkApplication* application = gtk_application_new("org.kitewing.BareWindow", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    int status = g_application_run(G_APPLICATION(application), 1, argv);
    g_object_unref(application);
    return status;
}
