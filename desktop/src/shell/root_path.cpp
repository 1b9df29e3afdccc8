#include "desktop/src/shell/root_path.hpp"

#include <compare>

namespace orvane::desktop::projects {
namespace {

// Walks the names of a path, skipping what does not count.
class Names {
public:
    explicit Names(std::string_view path) : rest_(path) {}

    // The next name, or empty at the end.
    std::string_view next() {
        while (!rest_.empty()) {
            const auto slash = rest_.find('/');
            const auto name = rest_.substr(0, slash);
            rest_ = slash == std::string_view::npos ? std::string_view() : rest_.substr(slash + 1);
            if (!name.empty() && name != ".")
                return name;
        }
        return {};
    }

private:
    std::string_view rest_;
};

std::strong_ordering compare(std::string_view a, std::string_view b) {
    const bool a_absolute = a.starts_with('/'), b_absolute = b.starts_with('/');
    if (a_absolute != b_absolute)
        return a_absolute <=> b_absolute;
    Names left(a), right(b);
    while (true) {
        const auto l = left.next(), r = right.next();
        if (l.empty() || r.empty())
            return !l.empty() <=> !r.empty();
        if (const auto order = l.compare(r); order != 0)
            return order <=> 0;
    }
}

}  // namespace

bool same_root(std::string_view a, std::string_view b) { return compare(a, b) == 0; }

bool RootLess::operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

}  // namespace orvane::desktop::projects
