// WebKitGTK is loaded with the first web page, not with the app.
//
// Linked in, WebKitGTK brings about a hundred more shared libraries into the process (its
// JavaScript engine, libsoup, media and image codecs...), and the window's first frame came about
// 0.1 s later than a bare GTK window's even though the first screen of most apps shows no web
// page. So the executable does not link WebKitGTK: each WebKit, JavaScriptCore and libsoup
// function the web view calls goes through a trampoline that loads the library with the first
// call (platform/foundation/LateLibrary.h).
//
// The list below is every such function GtkWebView.cpp uses; a function missing from it fails the
// link with an undefined reference, so it cannot be forgotten.
#include "platform/foundation/LateLibrary.h"

#if defined(KW_LATE_LIBRARY_LOADER) && defined(__x86_64__)

// An X-macro: KW_LATE_LIBRARY receives this list rather than the names and applies its own X to
// each entry. Entries are in alphabetical order, so a duplicate is easy to spot when adding one.
// Asynchronous calls appear in pairs with their _finish function, since both are called. The
// _get_type entries are what GObject's type-check and cast macros call, so they are needed
// wherever such a macro names a WebKit type, even when the function is not called directly.
#define KW_WEBKIT_FUNCTIONS(X)                                                                                                        \
    X(jsc_value_is_null)                                                                                                              \
    X(jsc_value_is_number)                                                                                                            \
    X(jsc_value_is_undefined)                                                                                                         \
    X(jsc_value_to_double)                                                                                                            \
    X(jsc_value_to_string)                                                                                                            \
    X(soup_cookie_free)                                                                                                               \
    X(soup_cookie_get_domain)                                                                                                         \
    X(soup_cookie_get_name)                                                                                                           \
    X(soup_cookie_get_path)                                                                                                           \
    X(soup_cookie_get_value)                                                                                                          \
    X(soup_cookie_new)                                                                                                                \
    X(webkit_cookie_manager_delete_cookie)                                                                                            \
    X(webkit_cookie_manager_delete_cookie_finish)                                                                                     \
    X(webkit_cookie_manager_get_cookies)                                                                                              \
    X(webkit_cookie_manager_get_cookies_finish)                                                                                       \
    X(webkit_cookie_manager_get_type)                                                                                                 \
    X(webkit_navigation_action_get_navigation_type)                                                                                   \
    X(webkit_navigation_action_get_request)                                                                                           \
    X(webkit_navigation_policy_decision_get_navigation_action)                                                                        \
    X(webkit_navigation_policy_decision_get_type)                                                                                     \
    X(webkit_network_error_quark)                                                                                                     \
    X(webkit_network_session_get_cookie_manager)                                                                                      \
    X(webkit_network_session_new_ephemeral)                                                                                           \
    X(webkit_policy_decision_ignore)                                                                                                  \
    X(webkit_policy_decision_use)                                                                                                     \
    X(webkit_policy_error_quark)                                                                                                      \
    X(webkit_security_manager_register_uri_scheme_as_secure)                                                                          \
    X(webkit_settings_new)                                                                                                            \
    X(webkit_settings_set_allow_file_access_from_file_urls)                                                                           \
    X(webkit_settings_set_allow_universal_access_from_file_urls)                                                                      \
    X(webkit_settings_set_enable_developer_extras)                                                                                    \
    X(webkit_settings_set_hardware_acceleration_policy)                                                                               \
    X(webkit_settings_set_javascript_can_open_windows_automatically)                                                                  \
    X(webkit_uri_request_get_uri)                                                                                                     \
    X(webkit_uri_scheme_request_finish)                                                                                               \
    X(webkit_uri_scheme_request_finish_error)                                                                                         \
    X(webkit_uri_scheme_request_get_uri)                                                                                              \
    X(webkit_user_content_filter_store_get_type)                                                                                      \
    X(webkit_user_content_filter_store_new)                                                                                           \
    X(webkit_user_content_filter_store_save)                                                                                          \
    X(webkit_user_content_filter_store_save_finish)                                                                                   \
    X(webkit_user_content_manager_add_filter)                                                                                         \
    X(webkit_user_content_manager_add_script)                                                                                         \
    X(webkit_user_content_manager_new)                                                                                                \
    X(webkit_user_content_manager_register_script_message_handler)                                                                    \
    X(webkit_user_content_manager_remove_filter)                                                                                      \
    X(webkit_user_script_new)                                                                                                         \
    X(webkit_user_script_unref)                                                                                                       \
    X(webkit_web_context_get_security_manager)                                                                                        \
    X(webkit_web_context_new)                                                                                                         \
    X(webkit_web_context_register_uri_scheme)                                                                                         \
    X(webkit_web_view_can_go_back)                                                                                                    \
    X(webkit_web_view_can_go_forward)                                                                                                 \
    X(webkit_web_view_evaluate_javascript)                                                                                            \
    X(webkit_web_view_evaluate_javascript_finish)                                                                                     \
    X(webkit_web_view_get_type)                                                                                                       \
    X(webkit_web_view_get_uri)                                                                                                        \
    X(webkit_web_view_go_back)                                                                                                        \
    X(webkit_web_view_go_forward)                                                                                                     \
    X(webkit_web_view_is_loading)                                                                                                     \
    X(webkit_web_view_load_html)                                                                                                      \
    X(webkit_web_view_load_request)                                                                                                   \
    X(webkit_web_view_load_uri)                                                                                                       \
    X(webkit_web_view_reload)                                                                                                         \
    X(webkit_web_view_set_zoom_level)                                                                                                 \
    X(webkit_web_view_stop_loading)

// Built only when KW_LATE_LIBRARY_LOADER is defined on x86-64; elsewhere this file defines
// nothing. The second argument is the shared library's file name as the dynamic loader looks it
// up, and the third is a short phrase naming what the library is for.
KW_LATE_LIBRARY(KW_WEBKIT_FUNCTIONS, "libwebkitgtk-6.0.so.4", "show web pages")

#endif
