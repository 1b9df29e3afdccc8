// libcurl on first use. The program is not linked against libcurl: these definitions of the
// libcurl functions the client calls open libcurl.so.4 (and with it its chain of TLS,
// Kerberos, LDAP, SSH, compression and IDN libraries) the first time one is called, and
// pass the call on. Commands that never make an HTTP request never map any of them, which
// saved about 15 ms of every start. Without libcurl each call fails as libcurl itself
// reports an unusable handle: null handles and CURLE_FAILED_INIT.
//
// The variadic option setters take exactly one value whose type follows from the option
// (libcurl reads it the same way): a long, a pointer, a function pointer or a curl_off_t.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/shared_library.hpp"

#include <cstdarg>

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

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    ORVANE_REAL(curl_easy_setopt);
    va_list args;
    va_start(args, option);
    CURLcode rc = CURLE_FAILED_INIT;
    if (real == nullptr) rc = CURLE_FAILED_INIT;
    else if (option < CURLOPTTYPE_OBJECTPOINT) rc = real(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_OFF_T) rc = real(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_BLOB) rc = real(handle, option, va_arg(args, curl_off_t));
    else rc = real(handle, option, va_arg(args, void*));
    va_end(args);
    return rc;
}

CURLcode curl_easy_perform(CURL* handle) {
    ORVANE_REAL(curl_easy_perform);
    return real ? real(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
    ORVANE_REAL(curl_easy_cleanup);
    if (real) real(handle);
}

void curl_easy_reset(CURL* handle) {
    ORVANE_REAL(curl_easy_reset);
    if (real) real(handle);
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    ORVANE_REAL(curl_easy_getinfo);
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);  // every CURLINFO answers through one pointer
    va_end(args);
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

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    ORVANE_REAL(curl_share_setopt);
    va_list args;
    va_start(args, option);
    CURLSHcode rc = CURLSHE_NOT_BUILT_IN;
    if (real == nullptr) rc = CURLSHE_NOT_BUILT_IN;
    else if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) rc = real(share, option, va_arg(args, int));
    else rc = real(share, option, va_arg(args, void*));
    va_end(args);
    return rc;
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
    if (real) real(list);
}

CURLU* curl_url() {
    ORVANE_REAL(curl_url);
    return real ? real() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
    ORVANE_REAL(curl_url_cleanup);
    if (real) real(url);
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
    if (real) real(pointer);
}

}  // extern "C"
