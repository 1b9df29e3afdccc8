// How long a peer a test starts (a server, a bus, a daemon) may run. A peer lives for its
// test, which stops it; the limit only bounds a run to the end that someone might ask of it.
#pragma once
#include <chrono>

namespace orvane::test {

inline constexpr std::chrono::hours kPeerLife{1};

}  // namespace orvane::test
