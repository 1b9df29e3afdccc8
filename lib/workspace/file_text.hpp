// A text file of the project as it was read: its exact bytes and their version.
#pragma once
#include <string>

namespace orvane::workspace {

struct FileText {
    std::string hash;  // sha256_hex of the bytes
    std::string text;  // exactly as stored: line endings and a byte-order mark kept
};

}  // namespace orvane::workspace
