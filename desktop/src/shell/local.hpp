// `Local`: the one shared state of the desktop back end, created before the window and living
// until the process ends. Commands coordinate only through these slots.
//
// Lock order: `operation` first. The idle check keeps it while its caller takes
// `recent_lock`, `project` or `tasks`; nobody takes `operation` while holding one of those.
#pragma once
#include "desktop/src/shell/mcp_connection.hpp"
#include "desktop/src/shell/open_project.hpp"
#include "desktop/src/shell/project_operation.hpp"
#include "desktop/src/shell/power_lock.hpp"
#include "desktop/src/shell/slot.hpp"
#include "desktop/src/shell/pending_login.hpp"
#include "desktop/src/shell/task_entry.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::desktop::shell {

inline constexpr std::string_view kTasksBusy = "Задачи проекта заняты";
inline constexpr std::string_view kProjectBusy = "Папка проекта занята";
inline constexpr std::string_view kLoginBusy = "Подключение занято";
inline constexpr std::string_view kOperationBusy = "Проект занят";
inline constexpr std::string_view kMcpBusy = "Подключение MCP занято";
inline constexpr std::string_view kRecentBusy = "Список проектов занят";

inline constexpr std::string_view kNoProject = "Откройте папку проекта";
inline constexpr std::string_view kWaitForTask = "Дождитесь завершения текущей задачи";

struct Local {
    Slot<tasks::TaskRegistry> tasks{kTasksBusy};
    Slot<std::optional<projects::OpenProject>> project{kProjectBusy};
    Slot<std::optional<signin::PendingLogin>> login{kLoginBusy};
    Slot<std::optional<projects::ProjectOperation>> operation{kOperationBusy};
    Slot<std::optional<mcp::McpConnection>> mcp{kMcpBusy};
    std::atomic<std::uint64_t> mcp_counter{0};  // the last number handed out
    PowerLock power_lock;
    Slot<Nothing> recent_lock{kRecentBusy};

    // The number of a new MCP connection: 1, 2, ...; never given twice.
    std::uint64_t next_mcp_number() { return mcp_counter.fetch_add(1) + 1; }
};

}  // namespace orvane::desktop::shell
