// Everything `orvane` prints goes through here: results on standard output, progress and
// confirmations on standard error, JSON documents as one line each. Each write is flushed
// at once, so the two streams interleave in the order the program wrote them.
#pragma once
#include "core/result.hpp"

#include <string>
#include <string_view>

namespace orvane::cli {

// Write all of `text` and flush; the system's error when the stream refuses.
Result<void> write_out(std::string_view text);
Result<void> write_err(std::string_view text);

// JSON text as printed: DEL and the C1 controls (U+007F..U+009F) written as \u007f..\u009f.
// They are valid in JSON strings, but U+009B alone opens a terminal control sequence, and
// servers choose some of the texts printed this way. `json` must be the output of our JSON
// writer (valid UTF-8): outside strings it holds only ASCII.
std::string terminal_safe_json(std::string_view json);

// terminal_safe_json of `json` and a line feed, on standard output.
Result<void> print_json(std::string_view json);

}  // namespace orvane::cli
