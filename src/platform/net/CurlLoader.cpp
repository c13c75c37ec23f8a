// libcurl is loaded with the first request or address the app parses, not with the app: linked
// in, it and the twenty-odd libraries it brings (TLS, HTTP/2, SSH, LDAP, Kerberos...) cost every
// start about 13 ms, and a window shown from stored stories makes no request before its first
// frame. Each libcurl function the platform calls goes through a trampoline that loads the library
// with the first call (platform/foundation/LateLibrary.h).
//
// The list below is every such function the platform uses; a function missing from it fails the
// link with an undefined reference, so it cannot be forgotten.
#include "platform/foundation/LateLibrary.h"

#if defined(KW_LATE_LIBRARY_LOADER) && defined(__x86_64__)

#define KW_CURL_FUNCTIONS(X)                                                                                                          \
    X(curl_easy_cleanup)                                                                                                              \
    X(curl_easy_getinfo)                                                                                                              \
    X(curl_easy_header)                                                                                                               \
    X(curl_easy_init)                                                                                                                 \
    X(curl_easy_perform)                                                                                                              \
    X(curl_easy_setopt)                                                                                                               \
    X(curl_easy_strerror)                                                                                                             \
    X(curl_free)                                                                                                                      \
    X(curl_global_init)                                                                                                               \
    X(curl_multi_add_handle)                                                                                                          \
    X(curl_multi_cleanup)                                                                                                             \
    X(curl_multi_info_read)                                                                                                           \
    X(curl_multi_init)                                                                                                                \
    X(curl_multi_perform)                                                                                                             \
    X(curl_multi_poll)                                                                                                                \
    X(curl_multi_remove_handle)                                                                                                       \
    X(curl_multi_strerror)                                                                                                            \
    X(curl_multi_wakeup)                                                                                                              \
    X(curl_slist_append)                                                                                                              \
    X(curl_slist_free_all)                                                                                                            \
    X(curl_url)                                                                                                                       \
    X(curl_url_cleanup)                                                                                                               \
    X(curl_url_get)                                                                                                                   \
    X(curl_url_set)

KW_LATE_LIBRARY(KW_CURL_FUNCTIONS, "libcurl.so.4", "make network requests")

#endif
