// The power setting the user sees and switches on confirmation. There are no power plans
// here: the one standard plan (Balanced) is the only scheme, always active, so the status is
// the power mode whenever the system's power service answers with a known profile, and that
// one plan when there is no such service or its profile is unknown. A switch is checked against what the page showed before the dialog and
// again after it, and the result is read back.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"
#include "desktop/host/dialogs.hpp"
#include "desktop/src/shell/power_lock.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::system {

inline constexpr std::string_view kPlansChanged = "Планы питания изменились. Обновите диагностику";
inline constexpr std::string_view kModeUnavailable = "Режим питания недоступен";
inline constexpr std::string_view kModeUnknown = "Режим питания не поддерживается";
inline constexpr std::string_view kModeUnsupported = "Windows не поддерживает изменение режима питания";
inline constexpr std::string_view kModeRefused = "Windows отклонила переключение режима питания";
inline constexpr std::string_view kNotConfirmed = "Windows не подтвердила переключение плана питания";
inline constexpr std::string_view kConfirmTitle = "Изменить настройки питания Windows";

enum class PowerKind { plan, ac_mode };

struct PowerPlan {
    std::string id;
    std::string label;
};

struct PowerStatus {
    PowerKind kind = PowerKind::plan;
    PowerPlan current;
    std::vector<PowerPlan> available;
};

// How long one call to the power service may take.
struct PowerLimits {
    std::chrono::milliseconds call = std::chrono::seconds(12);
};

// The status now: without the power service on the bus, or with a profile it does not know,
// the one standard plan. A service that is there but cannot be read (the bus out of reach, a
// refusal, no answer in time) fails with the system's text.
Result<PowerStatus> read_power_status(PowerLimits limits = {});

// Switches the mode on mains power to the mode `id` (`balanced`, `efficiency`, `performance`).
Result<void> set_power_mode(std::string_view id, PowerLimits limits = {});

// The dialog's three lines: heading, "Сейчас: ...", "Новый: ...".
std::string power_change_text(const PowerStatus& status, std::string_view expected, std::string_view target);

// The whole change: the lock, the checks, the dialog, the switch and its verification. The
// new status, or none when the user declined.
Result<std::optional<PowerStatus>> change_power_mode(shell::PowerLock& lock, host::Dialogs& dialogs,
                                                     std::string_view expected, std::string_view target,
                                                     PowerLimits limits = {});

constexpr auto json_shape(core::json::Of<PowerKind>) { return core::json::names<PowerKind>("plan", "ac_mode"); }

constexpr auto json_shape(core::json::Of<PowerPlan>) {
    using core::json::field;
    return core::json::record<PowerPlan>("struct PowerPlan", field("id", &PowerPlan::id),
                                         field("label", &PowerPlan::label));
}

// A power plan as a value, for reports assembled as values before they are written.
inline nlohmann::json write_power_plan_value(const PowerPlan& plan) { return core::json::to_value(plan); }

constexpr auto json_shape(core::json::Of<PowerStatus>) {
    using core::json::field;
    return core::json::record<PowerStatus>("struct PowerStatus", field("kind", &PowerStatus::kind),
                                           field("current", &PowerStatus::current),
                                           field("available", &PowerStatus::available));
}

}  // namespace orvane::desktop::system
