// orvane-veltra. With "--local-daemon" as its first argument it is the user's local daemon
// (no window, nothing printed; status 0 on a normal end, 1 on failure). Otherwise it is the
// desktop application: the main window and its page, the command table behind the page, and
// a background thread that starts the daemon when none answers.
#include "core/test_hooks.hpp"
#include "daemon/client.hpp"
#include "daemon/server.hpp"
#include "desktop/src/command_table.hpp"
#include "desktop/src/commands/dispatcher.hpp"
#include "desktop/src/shell/desktop_app.hpp"
#include "desktop/src/shell/start_up.hpp"
#include "platform/program_lookup.hpp"

#include <cstdio>
#include <cstdlib>

using namespace orvane;
using namespace orvane::desktop;

namespace {

int cannot_start(std::string_view text) {
    std::fprintf(stderr, "%s: %.*s\n", shell::kCannotStart.data(), int(text.size()), text.data());
    return shell::kStartFailureStatus;
}

int desktop_main() {
    auto table = commands::command_table();
    if (!table)
        return cannot_start(table.error().text);
    shell::DesktopOptions options;
    options.make_handler = [&table](shell::Services services) -> Result<host::CommandHandler> {
        return commands::make_command_handler(services, std::move(*table));
    };
    options.start_daemon = [] {
        shell::ensure_local_daemon([] { return daemon::ping_daemon(); }, platform::current_executable);
    };
    options.automation_socket = test_hooks::get("AUTOMATION_SOCKET");

    auto desktop = shell::DesktopApp::build(std::move(options));
    if (!desktop && desktop.error().exit_code) {
        std::fprintf(stderr, "%s\n", desktop.error().text.c_str());
        return *desktop.error().exit_code;
    }
    if (!desktop)
        return cannot_start(desktop.error().text);
    auto ran = (*desktop)->run();
    // Running jobs are not waited for: a closed window ends the program now.
    (*desktop)->leave(ran ? 0 : cannot_start(ran.error().text));
}

}  // namespace

int main(int argc, char** argv) {
    if (shell::is_local_daemon_role(argc, argv))
        return daemon::run_daemon() ? 0 : 1;
    return desktop_main();
}
