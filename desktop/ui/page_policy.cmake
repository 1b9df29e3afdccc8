# Turns the built page's script hash and policy into C++: cmake -DDIST=... -DOUT=... -P this.
file(READ ${DIST}/script-hash.txt hash)
file(READ ${DIST}/content-security-policy.txt policy)
string(STRIP "${hash}" hash)
string(STRIP "${policy}" policy)
if(NOT hash MATCHES "^'sha256-[A-Za-z0-9+/]+=*'$")
  message(FATAL_ERROR "unexpected page script hash: ${hash}")
endif()
string(FIND "${policy}" "${hash}" at)
if(at EQUAL -1 OR policy MATCHES "[\"\\\\\n]")
  message(FATAL_ERROR "the page policy does not carry the script hash: ${policy}")
endif()
file(CONFIGURE OUTPUT ${OUT} CONTENT [=[// Generated from the page build; do not edit.
#include "desktop/ui/page.hpp"

namespace orvane::desktop::ui {

std::string_view page_script_hash() { return "@hash@"; }
std::string_view content_security_policy() { return "@policy@"; }

}  // namespace orvane::desktop::ui
]=] @ONLY)
