#include "platform/device/SystemURLOpener.h"

#include "platform/foundation/Log.h"

#include <gio/gio.h>
#include <string>

namespace kw {

bool SystemURLOpener::canOpenURL(const std::string& url) const
{
    char* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme)
        return false;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
    g_free(scheme);
    if (!handler)
        return false;
    g_object_unref(handler);
    return true;
}

bool SystemURLOpener::openURL(const std::string& url)
{
    if (!canOpenURL(url))
        return false;
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        KW_LOG("Could not open %@: %@", url, std::string(error ? error->message : "no handler"));
        g_clear_error(&error);
        return false;
    }
    return true;
}

} // namespace kw
