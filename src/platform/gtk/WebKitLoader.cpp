// WebKitGTK is loaded with the first web page, not with the app.
//
// Linked in, WebKitGTK brings about a hundred more shared libraries into the process (its
// JavaScript engine, libsoup, media and image codecs...). The dynamic loader maps and relocates
// all of them before main() runs, and every symbol lookup after that searches the longer list, so
// the window's first frame came about 0.1 s later than a bare GTK window's even though the first
// screen of most apps shows no web page. So the executable does not link WebKitGTK: each WebKit,
// JavaScriptCore and libsoup function the web view calls is defined here as a small trampoline.
// The first call of any of them loads WebKitGTK (dlopen), looks every function up and patches the
// trampolines, which jump straight to the real functions from then on.
//
// The list below is every such function GtkWebView.cpp uses; a function missing from it fails the
// link with an undefined reference, so it cannot be forgotten.
#include "platform/foundation/Log.h"

#ifdef KW_LOAD_WEBKIT_LATE

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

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

// Each function's slot: where its trampoline jumps once WebKitGTK is loaded (empty before).
extern "C" {
#define KW_SLOT(name) void* kw_slot_##name = nullptr;
KW_WEBKIT_FUNCTIONS(KW_SLOT)
#undef KW_SLOT
void* kwWebKitResolve(void** slot);
}

namespace {

struct Function {
    const char* name;
    void** slot;
};

const Function functions[] = {
#define KW_ENTRY(name) {#name, &kw_slot_##name},
    KW_WEBKIT_FUNCTIONS(KW_ENTRY)
#undef KW_ENTRY
};

constexpr const char* libraryName = "libwebkitgtk-6.0.so.4";

void loadWebKit()
{
    // Global, so that the libraries WebKitGTK brings (JavaScriptCore, libsoup) are searched too.
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        std::fprintf(stderr, "kitewing: cannot show web pages: %s\n", dlerror());
        std::abort();
    }
    for (const auto& function : functions) {
        // Looked up in WebKitGTK and the libraries it brings, never in this executable, which
        // defines the same names (the trampolines).
        void* address = dlsym(library, function.name);
        if (!address) {
            std::fprintf(stderr, "kitewing: cannot show web pages: %s has no %s\n", libraryName, function.name);
            std::abort();
        }
        __atomic_store_n(function.slot, address, __ATOMIC_RELEASE);
    }
    KW_LOG_AT(nullptr, "WebKitGTK loaded for the first web page");
}

} // namespace

extern "C" void* kwWebKitResolve(void** slot)
{
    static std::once_flag loaded;
    std::call_once(loaded, loadWebKit);
    return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
}

// A trampoline jumps through its slot. While the slot is empty it hands the slot's address, in r11
// (a scratch register no call passes anything in), to the shared resolver, which keeps every
// register a call may pass arguments in (six integer, eight vector, and rax for variadic calls),
// has kwWebKitResolve load WebKitGTK and fill the slots, and jumps to the function as if it had
// been called directly.
asm(R"(
    .text
    .type kw_webkit_resolve_common, @function
kw_webkit_resolve_common:
    pushq %rbp
    movq %rsp, %rbp
    subq $192, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movdqu %xmm0, 64(%rsp)
    movdqu %xmm1, 80(%rsp)
    movdqu %xmm2, 96(%rsp)
    movdqu %xmm3, 112(%rsp)
    movdqu %xmm4, 128(%rsp)
    movdqu %xmm5, 144(%rsp)
    movdqu %xmm6, 160(%rsp)
    movdqu %xmm7, 176(%rsp)
    movq %r11, %rdi
    call kwWebKitResolve
    movq %rax, %r11
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movdqu 64(%rsp), %xmm0
    movdqu 80(%rsp), %xmm1
    movdqu 96(%rsp), %xmm2
    movdqu 112(%rsp), %xmm3
    movdqu 128(%rsp), %xmm4
    movdqu 144(%rsp), %xmm5
    movdqu 160(%rsp), %xmm6
    movdqu 176(%rsp), %xmm7
    leave
    jmp *%r11
    .size kw_webkit_resolve_common, .-kw_webkit_resolve_common
)");

#define KW_TRAMPOLINE(name)                                                                                                           \
    asm(".text\n"                                                                                                                     \
        ".globl " #name "\n"                                                                                                          \
        ".type " #name ", @function\n" #name ":\n"                                                                                    \
        "    movq kw_slot_" #name "(%rip), %r11\n"                                                                                    \
        "    testq %r11, %r11\n"                                                                                                      \
        "    jz 1f\n"                                                                                                                 \
        "    jmp *%r11\n"                                                                                                             \
        "1:  leaq kw_slot_" #name "(%rip), %r11\n"                                                                                    \
        "    jmp kw_webkit_resolve_common\n"                                                                                          \
        ".size " #name ", .-" #name "\n");
KW_WEBKIT_FUNCTIONS(KW_TRAMPOLINE)
#undef KW_TRAMPOLINE

#endif
