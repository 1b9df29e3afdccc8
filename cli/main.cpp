// The command-line program. For now it only reports its version; the command tree
// arrives with the command-line front end.
#include "core/product.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view arg = argc > 1 ? argv[1] : "";
    if (arg == "-V" || arg == "--version") {
        std::printf("orvane %.*s\n", static_cast<int>(orvane::product::kClientVersion.size()),
                    orvane::product::kClientVersion.data());
        return 0;
    }
    std::fprintf(stderr, "usage: orvane --version\n");
    return 2;
}
