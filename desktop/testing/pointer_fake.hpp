// A recording fake of the pointer service: a screen of scripted monitors and window corners,
// every move and button event kept, and scripted answers for clicks and held keys.
#pragma once
#include "desktop/host/pointer_input.hpp"
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvane::desktop::host::fake {

class FakePointerInput : public PointerInput {
public:
    FakePointerInput();
    void set_monitors(std::vector<MonitorArea> monitors);
    void set_origin(std::string label, ScreenPoint origin);
    void refuse_moves();                        // move_to leaves the pointer where it was
    void click_takes(std::vector<int> counts);  // answers of the next clicks (default: 2)
    void hold(HeldKey key);
    void fail_with(std::string error);  // every later request fails with this text
    void refuse_session();              // as under Wayland: unavailable, requests fail with kPointerNeedsX11

    std::optional<ScreenPoint> position() const;
    // "move x,y", "click", "release", "keys": one entry per request that changed or read input.
    std::vector<std::string> log() const;

    bool available() override;
    Result<std::optional<MonitorArea>> monitor_at(double x, double y) override;
    Result<ScreenPoint> client_origin(std::string_view label) override;
    Result<void> move_in_window(std::string_view label, std::int32_t dx, std::int32_t dy) override;
    Result<bool> move_to(ScreenPoint point) override;
    Result<int> click() override;
    Result<bool> release() override;
    Result<bool> key_held(HeldKey key) override;

private:
    std::optional<Error> failure() const;
    mutable std::mutex mutex_;
    std::vector<MonitorArea> monitors_;  // one 1920 x 1080 monitor until set
    std::map<std::string, ScreenPoint, std::less<>> origins_;
    bool refuse_moves_ = false;
    std::vector<int> clicks_;
    std::set<HeldKey> held_;
    std::optional<std::string> error_;
    bool refused_session_ = false;
    std::optional<ScreenPoint> position_;
    std::vector<std::string> log_;
};

}  // namespace orvane::desktop::host::fake
