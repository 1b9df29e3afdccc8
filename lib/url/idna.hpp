// Domain to ASCII: UTS #46 processing of an international domain name, as the URL
// Standard asks for it (non-transitional, bidi and joiner rules checked; hyphen, empty
// label and length rules not, as browsers do).
#pragma once
#include "core/result.hpp"

#include <string>
#include <string_view>

namespace orvane::url {

// `domain` is valid UTF-8. The answer is lower-case ASCII ("xn--" labels for the rest).
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace orvane::url
