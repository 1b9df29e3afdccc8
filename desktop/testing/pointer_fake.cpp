/*
 * Plays the pointer service from scripted state, without touching a real screen. The setters fill
 * in monitors, window corners, click counts, held keys and an error; the service's methods answer
 * from these and record position and log. One mutex guards all of it, so a test can script and
 * read while the code under test calls from another thread. Requests look at the scripted error
 * first, so a failing one leaves the position, the click queue and the log as they were.
 */
#include "desktop/testing/pointer_fake.hpp"

namespace orvane::desktop::host::fake {

FakePointerInput::FakePointerInput() { monitors_.push_back({0, 0, 1920, 1080}); }

void FakePointerInput::set_monitors(std::vector<MonitorArea> monitors) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

void FakePointerInput::set_origin(std::string label, ScreenPoint origin) {
    std::lock_guard lock(mutex_);
    origins_[std::move(label)] = origin;
}

void FakePointerInput::refuse_moves() {
    std::lock_guard lock(mutex_);
    refuse_moves_ = true;
}

void FakePointerInput::click_takes(std::vector<int> counts) {
    std::lock_guard lock(mutex_);
    // Replaces whatever counts are still waiting; it doesn't add to them.
    clicks_ = std::move(counts);
}

void FakePointerInput::hold(HeldKey key) {
    std::lock_guard lock(mutex_);
    held_.insert(key);
}

void FakePointerInput::fail_with(std::string error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

void FakePointerInput::refuse_session() {
    std::lock_guard lock(mutex_);
    refused_session_ = true;
    // The error makes the requests fail, while the flag makes `available` answer false. A later
    // `fail_with` changes the text but not the flag.
    error_ = std::string(kPointerNeedsX11);
}

bool FakePointerInput::available() {
    std::lock_guard lock(mutex_);
    return !refused_session_;
}

std::optional<ScreenPoint> FakePointerInput::position() const {
    std::lock_guard lock(mutex_);
    return position_;
}

std::vector<std::string> FakePointerInput::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::optional<Error> FakePointerInput::failure() const {
    // Callers already hold the mutex. It isn't recursive, so locking it here would deadlock.
    if (!error_)
        return std::nullopt;
    return Error{*error_};
}

Result<std::optional<MonitorArea>> FakePointerInput::monitor_at(double x, double y) {
    std::lock_guard lock(mutex_);
    if (auto error = failure())
        return std::unexpected(*error);
    // Right and bottom edges are exclusive: on a 1920 wide monitor at 0, x = 1919.5 is inside and
    // x = 1920 belongs to a neighbour starting there. Where areas overlap, the first listed wins.
    // A point outside them all is a success holding nothing.
    for (const auto& area : monitors_)
        if (x >= area.x && x < double(area.x) + area.width && y >= area.y && y < double(area.y) + area.height)
            return area;
    return std::nullopt;
}

Result<ScreenPoint> FakePointerInput::client_origin(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto error = failure())
        return std::unexpected(*error);
    auto found = origins_.find(label);
    if (found == origins_.end())
        return fail("No window labelled " + std::string(label));
    return found->second;
}

Result<void> FakePointerInput::move_in_window(std::string_view label, std::int32_t dx, std::int32_t dy) {
    std::lock_guard lock(mutex_);
    if (auto error = failure())
        return std::unexpected(*error);
    auto found = origins_.find(label);
    if (found == origins_.end())
        return fail("No window labelled " + std::string(label));
    // The offset counts from the window's corner, not from the last position: origin 100,50 with
    // offset 10,5 gives 110,55 and logs "move 110,55". `refuse_moves` has no effect here.
    position_ = ScreenPoint{found->second.x + dx, found->second.y + dy};
    log_.push_back("move " + std::to_string(position_->x) + "," + std::to_string(position_->y));
    return {};
}

Result<bool> FakePointerInput::move_to(ScreenPoint point) {
    std::lock_guard lock(mutex_);
    if (auto error = failure())
        return std::unexpected(*error);
    // A refusal is a successful answer of false, with neither position nor log changed.
    if (refuse_moves_)
        return false;
    position_ = point;
    log_.push_back("move " + std::to_string(point.x) + "," + std::to_string(point.y));
    return true;
}

Result<int> FakePointerInput::click() {
    std::lock_guard lock(mutex_);
    if (auto error = failure())
        return std::unexpected(*error);
    // Scripted counts are used up from the front: after `click_takes({1, 0})` the clicks answer 1,
    // 0 and then 2 from there on.
    int taken = 2;
    if (!clicks_.empty()) {
        taken = clicks_.front();
        clicks_.erase(clicks_.begin());
    }
    log_.push_back("click");
    return taken;
}

Result<bool> FakePointerInput::release() {
    std::lock_guard lock(mutex_);
    if (auto error = failure())
        return std::unexpected(*error);
    log_.push_back("release");
    return true;
}

Result<bool> FakePointerInput::key_held(HeldKey key) {
    std::lock_guard lock(mutex_);
    if (auto error = failure())
        return std::unexpected(*error);
    // The query is logged whether or not the key is held, with the enumerator's number: value 1
    // gives "key 1".
    log_.push_back("key " + std::to_string(int(key)));
    return held_.contains(key);
}

}  // namespace orvane::desktop::host::fake
