/*
 * Writes and reads the default display's clipboard as text. Without a display, setting does
 * nothing and reading answers nothing at once. A read hands GDK a heap copy of the callback, which
 * the completion takes back and frees.
 */
#include "platform/gtk/GtkClipboard.h"

#include <gtk/gtk.h>

#include <memory>

namespace kw {

namespace {

GdkClipboard* displayClipboard()
{
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_clipboard(display) : nullptr;
}

using TextReader = std::function<void(std::optional<std::string>)>;

void textRead(GObject* source, GAsyncResult* result, gpointer data)
{
    // Owned from here, so the callback is freed on every path.
    std::unique_ptr<TextReader> done(static_cast<TextReader*>(data));
    GError* error = nullptr;
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
    std::optional<std::string> answer;
    if (text)
        answer = std::string(text);
    g_free(text);
    if (error)
        g_error_free(error);
    // An empty callback is skipped; a failed read answers nothing.
    if (*done)
        (*done)(std::move(answer));
}

} // namespace

void GtkClipboard::setText(const std::string& text)
{
    if (GdkClipboard* clipboard = displayClipboard())
        gdk_clipboard_set_text(clipboard, text.c_str());
}

void GtkClipboard::readText(std::function<void(std::optional<std::string>)> done)
{
    GdkClipboard* clipboard = displayClipboard();
    if (!clipboard) {
        if (done)
            done(std::nullopt);
        return;
    }
    gdk_clipboard_read_text_async(clipboard, nullptr, textRead, new TextReader(std::move(done)));
}

} // namespace kw
