// Semantic versions (major.minor.patch, optional pre-release and build parts) and their
// precedence. The parser is strict: no leading "v", no missing part, no leading zero in a
// number, no empty identifier. Its error texts are short English sentences that callers pass
// on unchanged.
#pragma once
#include "core/result.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::desktop::updates {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;    // the pre-release part without its "-", empty when there is none
    std::string build;  // the build part without its "+", empty when there is none

    bool is_release() const { return pre.empty() && build.empty(); }
    std::string core_text() const;                    // "1.2.3"
    bool operator==(const Version&) const = default;  // every part, the build included
};

Result<Version> parse_version(std::string_view text);

// Precedence: major, minor and patch as numbers; a pre-release comes before its release;
// pre-release identifiers compare one by one (numbers as numbers, below any word). The build
// part never counts.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

}  // namespace orvane::desktop::updates
