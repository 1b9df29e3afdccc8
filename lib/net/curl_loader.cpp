// libcurl on first use. The program is not linked against libcurl: these definitions of the
// libcurl functions the client calls open libcurl.so.4 (and with it its chain of TLS,
// Kerberos, LDAP, SSH, compression and IDN libraries) the first time one is called, and
// pass the call on. Commands that never make an HTTP request never map any of them, which
// saved about 15 ms of every start. Without libcurl each call fails as libcurl itself
// reports an unusable handle: null handles and CURLE_FAILED_INIT.
//
// The variadic functions are defined in C (curl_variadic.c), which takes each value off the
// argument list with its own type and calls the matching function here.
#define CURL_DISABLE_TYPECHECK
#include "net/curl_forward.h"

#include "platform/shared_library.hpp"

namespace {

template <typename Function>
Function resolve(const char* name) {
    return reinterpret_cast<Function>(orvane::platform::library_symbol("libcurl.so.4", name));
}

#define ORVANE_REAL(name) static const auto real = resolve<decltype(&::name)>(#name)

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    ORVANE_REAL(curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    ORVANE_REAL(curl_easy_init);
    return real ? real() : nullptr;
}

// The variadic entry points are in curl_variadic.c; it passes each value on here.
CURLcode orvane_curl_easy_setopt_long(CURL* handle, CURLoption option, long value) {
    ORVANE_REAL(curl_easy_setopt);
    return real ? real(handle, option, value) : CURLE_FAILED_INIT;
}

CURLcode orvane_curl_easy_setopt_pointer(CURL* handle, CURLoption option, void* value) {
    ORVANE_REAL(curl_easy_setopt);
    return real ? real(handle, option, value) : CURLE_FAILED_INIT;
}

CURLcode orvane_curl_easy_setopt_function(CURL* handle, CURLoption option, orvane_curl_function value) {
    ORVANE_REAL(curl_easy_setopt);
    return real ? real(handle, option, value) : CURLE_FAILED_INIT;
}

CURLcode orvane_curl_easy_setopt_off_t(CURL* handle, CURLoption option, curl_off_t value) {
    ORVANE_REAL(curl_easy_setopt);
    return real ? real(handle, option, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_perform(CURL* handle) {
    ORVANE_REAL(curl_easy_perform);
    return real ? real(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
    ORVANE_REAL(curl_easy_cleanup);
    if (real)
        real(handle);
}

void curl_easy_reset(CURL* handle) {
    ORVANE_REAL(curl_easy_reset);
    if (real)
        real(handle);
}

CURLcode orvane_curl_easy_getinfo(CURL* handle, CURLINFO info, void* out) {
    ORVANE_REAL(curl_easy_getinfo);
    return real ? real(handle, info, out) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
    ORVANE_REAL(curl_easy_strerror);
    return real ? real(code) : "libcurl.so.4 could not be loaded";
}

CURLSH* curl_share_init() {
    ORVANE_REAL(curl_share_init);
    return real ? real() : nullptr;
}

CURLSHcode orvane_curl_share_setopt_int(CURLSH* share, CURLSHoption option, int value) {
    ORVANE_REAL(curl_share_setopt);
    return real ? real(share, option, value) : CURLSHE_NOT_BUILT_IN;
}

CURLSHcode orvane_curl_share_setopt_pointer(CURLSH* share, CURLSHoption option, void* value) {
    ORVANE_REAL(curl_share_setopt);
    return real ? real(share, option, value) : CURLSHE_NOT_BUILT_IN;
}

CURLSHcode orvane_curl_share_setopt_function(CURLSH* share, CURLSHoption option, orvane_curl_function value) {
    ORVANE_REAL(curl_share_setopt);
    return real ? real(share, option, value) : CURLSHE_NOT_BUILT_IN;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
    ORVANE_REAL(curl_share_cleanup);
    return real ? real(share) : CURLSHE_INVALID;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    ORVANE_REAL(curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    ORVANE_REAL(curl_slist_free_all);
    if (real)
        real(list);
}

CURLU* curl_url() {
    ORVANE_REAL(curl_url);
    return real ? real() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
    ORVANE_REAL(curl_url_cleanup);
    if (real)
        real(url);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
    ORVANE_REAL(curl_url_set);
    return real ? real(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags) {
    ORVANE_REAL(curl_url_get);
    return real ? real(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_free(void* pointer) {
    ORVANE_REAL(curl_free);
    if (real)
        real(pointer);
}

}  // extern "C"
