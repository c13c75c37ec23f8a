// The floor of `kitewing run BUNDLE --png FILE` as a whole process: a bare GTK 4 application
// opens a window of the phone's size, and once it has been painted writes the window to FILE as
// a PNG the way the app does (its widget snapshot rendered by the window's renderer) and exits.
// It links GTK alone, so process start pays for nothing the app needs that it does not.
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
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 480);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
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
