// The size of the page's messages. kMaxPageMessageBytes (64 MiB) stands well above what the
// page sends in earnest: its largest call is a chat request of 19 messages with up to 1 MiB
// of answer text each, escaped, under 40 MiB, and every command refuses far less on its own
// (a chat body over 1 MiB, a Word text over 160 KiB), so a call the commands would refuse
// still gets the command's own answer. The bridge script refuses a longer message before
// posting it, so the host never copies it; the host checks again.
#pragma once
#include <cstddef>
#include <string_view>

namespace orvane::desktop::host {

// The page's messages are bounded before they are parsed, and so is their nesting.
inline constexpr std::size_t kMaxPageMessageBytes = 64u << 20;
inline constexpr int kMaxPageMessageDepth = 128;
inline constexpr std::string_view kPageMessageTooLarge = "The page sent a bridge message larger than 64 MiB";

// After a message at least this large, the memory it took is handed back to the system:
// glibc keeps freed pages in its arenas, and 40 calls of 10 MB kept 1.7 GB.
inline constexpr std::size_t kLargePageMessageBytes = 1u << 20;
void release_freed_memory();

}  // namespace orvane::desktop::host
