/* The fixed-argument halves of libcurl's variadic functions, between curl_variadic.c, which
 * takes the caller's value off the argument list, and curl_loader.cpp, which passes it on to
 * libcurl once loaded. Each value keeps the type its caller passed. */
#ifndef ORVANE_NET_CURL_FORWARD_H
#define ORVANE_NET_CURL_FORWARD_H

#include <curl/curl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Any function pointer; libcurl reads it back as the callback type of its option. */
typedef void (*orvane_curl_function)(void);

CURLcode orvane_curl_easy_setopt_long(CURL* handle, CURLoption option, long value);
CURLcode orvane_curl_easy_setopt_pointer(CURL* handle, CURLoption option, void* value);
CURLcode orvane_curl_easy_setopt_function(CURL* handle, CURLoption option, orvane_curl_function value);
CURLcode orvane_curl_easy_setopt_off_t(CURL* handle, CURLoption option, curl_off_t value);
CURLcode orvane_curl_easy_getinfo(CURL* handle, CURLINFO info, void* out);
CURLSHcode orvane_curl_share_setopt_int(CURLSH* share, CURLSHoption option, int value);
CURLSHcode orvane_curl_share_setopt_pointer(CURLSH* share, CURLSHoption option, void* value);
CURLSHcode orvane_curl_share_setopt_function(CURLSH* share, CURLSHoption option, orvane_curl_function value);

#ifdef __cplusplus
}
#endif

#endif
