/*
 * Reads the active power mode from the system's power service, translates between the service's
 * profile names and the page's ids, and switches the mode once the user agrees. One table serves
 * both directions: reading finds a mode by its profile, switching finds it by its id. A change
 * takes the lock, reads and checks the status, asks, reads and checks again, switches, and reads
 * once more to confirm the result.
 */
#include "desktop/src/system/power.hpp"

#include "desktop/host/runtime.hpp"
#include "platform/power_profiles.hpp"

#include <algorithm>

namespace orvane::desktop::system {
namespace {

// The standard plan, the one plan there is; its identifier is the one the page knows for it.
constexpr std::string_view kStandardPlanId = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr std::string_view kStandardPlanLabel = "Сбалансированный";

// The page knows a mode by `id` and the service by `profile`, and the two can differ: `efficiency`
// is `power-saver`. The views point at string literals, so they stay valid for the whole run.
struct Mode {
    std::string_view id, label, profile;
};
// In the order the page lists them; the profile is the power service's name for the mode.
constexpr Mode kModes[] = {
    {"balanced", "Сбалансированный", "balanced"},
    {"efficiency", "Энергосбережение", "power-saver"},
    {"performance", "Высокая производительность", "performance"},
};

PowerPlan plan_of(const Mode& mode) { return {std::string(mode.id), std::string(mode.label)}; }

const Mode* mode_by_id(std::string_view id) {
    auto it = std::ranges::find(kModes, id, &Mode::id);
    return it == std::end(kModes) ? nullptr : it;
}

PowerStatus standard_plan() {
    PowerPlan standard{std::string(kStandardPlanId), std::string(kStandardPlanLabel)};
    return {PowerKind::plan, standard, {standard}};
}

// The page's guess still holds: `expected` is current, `target` differs and is offered.
bool still_valid(const PowerStatus& status, std::string_view expected, std::string_view target) {
    // With `balanced` current, a change from `balanced` to `balanced` fails the second test, and
    // `performance` passes only if it is in `available`. The standard plan lists just itself, so
    // no target passes for it.
    return status.current.id == expected && target != expected &&
           std::ranges::any_of(status.available, [&](const PowerPlan& plan) { return plan.id == target; });
}

}  // namespace

Result<PowerStatus> read_power_status(PowerLimits limits) {
    auto read = platform::read_power_profiles(limits.call);
    if (!read)
        return std::unexpected(std::move(read.error()));
    // A read that succeeds but holds nothing means there is no power service, which is a normal
    // state and not an error.
    if (!*read)
        return standard_plan();
    const platform::PowerProfiles& profiles = **read;
    auto active = std::ranges::find(kModes, profiles.active, &Mode::profile);
    if (active == std::end(kModes))
        return standard_plan();
    PowerStatus status{PowerKind::ac_mode, plan_of(*active), {}};
    // Only what the service offers: it has `performance` only with a driver for it.
    for (const Mode& mode : kModes)
        if (std::ranges::find(profiles.offered, mode.profile) != profiles.offered.end())
            status.available.push_back(plan_of(mode));
    return status;
}

Result<void> set_power_mode(std::string_view id, PowerLimits limits) {
    const Mode* mode = mode_by_id(id);
    if (!mode)
        return fail(std::string(kModeUnknown));
    auto set = platform::set_power_profile(mode->profile, limits.call);
    if (set)
        return {};
    switch (set.error().kind) {
    case platform::ProfileFailure::unreachable: return fail(std::string(kModeUnavailable));
    case platform::ProfileFailure::unsupported: return fail(std::string(kModeUnsupported));
    case platform::ProfileFailure::refused: break;
    }
    return fail(std::string(kModeRefused));
}

std::string power_change_text(const PowerStatus& status, std::string_view expected, std::string_view target) {
    // Gives an empty label for an id that is not offered. change_power_mode checks the target
    // first, so its dialog finds the entry.
    auto label_of = [&](std::string_view id) {
        auto it = std::ranges::find(status.available, id, &PowerPlan::id);
        return it == status.available.end() ? std::string() : it->label;
    };
    const std::string heading = status.kind == PowerKind::plan ? "План питания" : "Режим при питании от сети";
    return heading + "\nСейчас: " + status.current.label + " (" + std::string(expected) +
           ").\nНовый: " + label_of(target) + " (" + std::string(target) + ").";
}

Result<std::optional<PowerStatus>> change_power_mode(shell::PowerLock& lock, host::Dialogs& dialogs,
                                                     std::string_view expected, std::string_view target,
                                                     PowerLimits limits) {
    // Held until the function returns, also while the dialog is open, so a second change started
    // meanwhile fails at once instead of opening another box.
    auto held = lock.try_lock();
    if (!held)
        return std::unexpected(held.error());
    auto status = read_power_status(limits);
    if (!status)
        return std::unexpected(status.error());
    if (!still_valid(*status, expected, target))
        return fail(std::string(kPlansChanged));

    auto answer = host::wait_message_box(dialogs, {.title = std::string(kConfirmTitle),
                                                   .text = power_change_text(*status, expected, target),
                                                   .kind = host::MessageKind::info,
                                                   .ok_cancel = true});
    if (!answer)
        return fail(std::string(host::kJobUnfinished));
    // Button 0 is OK. Cancel gives another index and a dismissed box gives nullopt; both count as
    // declined, which is a success without a status, not an error.
    if (*answer != std::optional<std::size_t>(0))
        return std::nullopt;

    // The setting may have changed while the dialog was open.
    auto fresh = read_power_status(limits);
    if (!fresh)
        return std::unexpected(fresh.error());
    if (!still_valid(*fresh, expected, target))
        return fail(std::string(kPlansChanged));
    // The one standard plan offers nothing to switch to, so only a mode gets this far.
    if (fresh->kind != PowerKind::ac_mode)
        return fail(std::string(kPlansChanged));
    if (auto switched = set_power_mode(target, limits); !switched)
        return std::unexpected(switched.error());

    auto after = read_power_status(limits);
    if (!after)
        return std::unexpected(after.error());
    // An accepted switch is reported as done only when a new read shows `target` as current. If
    // another program switches to a different mode in between, the change ends here too.
    if (after->current.id != target)
        return fail(std::string(kNotConfirmed));
    return std::move(*after);
}

}  // namespace orvane::desktop::system
