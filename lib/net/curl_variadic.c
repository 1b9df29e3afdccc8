/* libcurl's variadic functions, in C as libcurl defines them. Their last named parameter is
 * an enumeration: C++ leaves va_start undefined on a parameter of such a type (it is not
 * the type an argument promotes to), while in C the enumeration is compatible with its
 * integer type and va_start is well defined. Each function reads the one value that follows
 * with the type the option calls for (libcurl reads it the same way) and hands it to
 * curl_loader.cpp. */
#define CURL_DISABLE_TYPECHECK
#include "net/curl_forward.h"

#include <stdarg.h>

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = orvane_curl_easy_setopt_long(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        rc = orvane_curl_easy_setopt_pointer(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        rc = orvane_curl_easy_setopt_function(handle, option, va_arg(args, orvane_curl_function));
    else if (option < CURLOPTTYPE_BLOB)
        rc = orvane_curl_easy_setopt_off_t(handle, option, va_arg(args, curl_off_t));
    else
        rc = orvane_curl_easy_setopt_pointer(handle, option, va_arg(args, void*));
    va_end(args);
    return rc;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*); /* every CURLINFO answers through one pointer */
    va_end(args);
    return orvane_curl_easy_getinfo(handle, info, out);
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    va_list args;
    va_start(args, option);
    CURLSHcode rc;
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
        rc = orvane_curl_share_setopt_int(share, option, va_arg(args, int));
    else if (option == CURLSHOPT_LOCKFUNC || option == CURLSHOPT_UNLOCKFUNC)
        rc = orvane_curl_share_setopt_function(share, option, va_arg(args, orvane_curl_function));
    else
        rc = orvane_curl_share_setopt_pointer(share, option, va_arg(args, void*));
    va_end(args);
    return rc;
}
