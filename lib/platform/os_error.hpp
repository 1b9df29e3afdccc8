// Errors of the operating system keep the system's own wording: "Permission denied (os
// error 13)". The number rides along in Error::os_code for callers that branch on it.
#pragma once
#include "core/result.hpp"

#include <string>

namespace orvane::platform {

std::string os_error_text(int code);

inline std::unexpected<Error> fail_errno(int code) { return fail_os(os_error_text(code), code); }

}  // namespace orvane::platform
