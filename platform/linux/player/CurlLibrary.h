#pragma once

// libcurl opened on first use rather than linked: it and the libraries it
// needs (TLS, LDAP, Kerberos, SSH, RTMP, ...) are some thirty shared
// libraries whose loading cost every player process about 6 ms at its
// start, movies that never load over HTTP included. The header gives the
// types; the library opened is the one of soname 4, the only soname
// libcurl's current interface has had.

// Its calls go through the table below: the header's type-checking macros
// would name the functions themselves.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

namespace tuvo {

// Every libcurl function the HTTP transfer calls.
#define TUVO_CURL_FUNCTIONS(X)                                                                                        \
    X(curl_easy_cleanup)                                                                                              \
    X(curl_easy_getinfo)                                                                                              \
    X(curl_easy_init)                                                                                                 \
    X(curl_easy_setopt)                                                                                               \
    X(curl_free)                                                                                                      \
    X(curl_global_init)                                                                                               \
    X(curl_multi_add_handle)                                                                                          \
    X(curl_multi_cleanup)                                                                                             \
    X(curl_multi_info_read)                                                                                           \
    X(curl_multi_init)                                                                                                \
    X(curl_multi_perform)                                                                                             \
    X(curl_multi_poll)                                                                                                \
    X(curl_multi_remove_handle)                                                                                       \
    X(curl_multi_wakeup)                                                                                              \
    X(curl_share_init)                                                                                                \
    X(curl_share_setopt)                                                                                              \
    X(curl_slist_append)                                                                                              \
    X(curl_slist_free_all)                                                                                            \
    X(curl_url)                                                                                                       \
    X(curl_url_cleanup)                                                                                               \
    X(curl_url_get)                                                                                                   \
    X(curl_url_set)

struct CurlFunctions {
#define TUVO_CURL_POINTER(name) decltype(&::name) name;
    TUVO_CURL_FUNCTIONS(TUVO_CURL_POINTER)
#undef TUVO_CURL_POINTER
};

// The functions, the library opened by the first call (from any thread);
// null when it or one of the functions is missing, which every later call
// answers too.
const CurlFunctions* curlFunctions();

// For code that runs only after curlFunctions() answered non-null.
inline const CurlFunctions& curl() { return *curlFunctions(); }

}  // namespace tuvo
