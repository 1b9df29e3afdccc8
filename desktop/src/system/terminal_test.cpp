// The project terminal through the dispatcher: every request ends in a refusal, in the order
// slot, project, script; the slot is free again after each and the output channel stays silent.
#include "desktop/src/system/terminal.hpp"

#include "desktop/testing/context_fixture.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/system/system_commands.hpp"
#include "support/temp_folder.hpp"
#include "workspace/project.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::system {
namespace {

using host::Json;

// Each case sets up project and slot, sends one request through the dispatcher and then takes the
// slot itself to show that it was given back.
TEST(Terminal, EveryRequestIsRefusedInOrderAndTheSlotIsFreeAfterwards) {
    commands::fake::ContextFixture fixture;
    test::TempFolder project("orvane-terminal-");
    auto open = [&](bool on) {
        // The guard ends with the lambda, so the project lock is free again before the command
        // asks for it.
        auto slot = fixture.local.project.lock().value();
        if (on)
            *slot = projects::OpenProject{workspace::open_project(project.path().string()).value(), {}};
        else
            slot->reset();
    };
    const std::string busy = "Дождитесь завершения текущей задачи";
    // Cases with several faults fix the order: an empty script without a project reports the
    // project, and with an agent running as well it reports the busy slot. The NUL case passes its
    // length, 6, because a string built from the bare literal would end at "ls".
    struct Case {
        bool project_open;
        bool agent_running;
        std::string script;
        std::string error;
    } cases[] = {
        {true, false, "npm test", std::string(kNoTerminal)},
        {true, false, std::string(4096, 'x'), std::string(kNoTerminal)},
        {true, false, std::string(4097, 'x'), std::string(kBadScript)},
        {true, false, " \n\t\u3000", std::string(kBadScript)},
        {true, false, "", std::string(kBadScript)},
        {true, false, std::string("ls\0-la", 6), std::string(kBadScript)},
        {true, false, std::string(4095, ' ') + "\u00a0", std::string(kBadScript)},  // 4,097 bytes of space
        {false, false, "npm test", "Откройте папку проекта"},
        {false, false, "", "Откройте папку проекта"},
        {true, true, "npm test", busy},
        {false, true, "", busy},
    };
    for (const auto& [project_open, agent_running, script, error] : cases) {
        open(project_open);
        // Holds the slot across the request when the case asks for it. A Git operation does for
        // this, as the slot refuses the terminal whichever kind holds it.
        std::optional<projects::OperationGuard> agent;
        if (agent_running)
            agent.emplace(projects::begin_project_operation(fixture.local, projects::GitOperation{}).value());
        auto outcome =
            fixture.invoke(system_commands(), "run_terminal",
                           {{"script", script}, {"mode", "read_only"}, {"output", host::fake::channel_arg(1)}});
        auto reply = outcome.reply();
        ASSERT_TRUE(reply) << script.size();
        EXPECT_EQ(reply->error, error) << project_open << agent_running << " " << script.size();
        // Channel 1 is the one handed over as `output` in the request.
        EXPECT_TRUE(outcome.call.channel(1)->texts().empty());
        // Has to come before the next check, which would otherwise meet this test's own guard.
        agent.reset();
        // The guard taken here is a temporary and goes at the end of the statement, leaving the
        // slot free for the next case.
        EXPECT_TRUE(projects::begin_project_operation(fixture.local, projects::GitOperation{})) << "the slot is free";
    }

    auto wrong_mode = fixture.invoke(system_commands(), "run_terminal",
                                     {{"script", "ls"}, {"mode", "root"}, {"output", host::fake::channel_arg(1)}});
    // Position 0 means the error starts with this text; what follows it is left open. Without an
    // error `value_or` gives an empty string, and the comparison fails instead of throwing.
    EXPECT_EQ(wrong_mode.reply()->error.value_or("").find("command run_terminal invalid type for key mode"), 0u);
    EXPECT_EQ(fixture.invoke(system_commands(), "terminal_available").reply()->value_text, "false");
}

}  // namespace
}  // namespace orvane::desktop::system
