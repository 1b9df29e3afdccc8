#include "platform/process.hpp"
#include "platform/signals.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A limit far beyond what any of these scripts takes: the tests that need one set their own.
constexpr auto kTestRun = 60s;

Command shell(std::string script) {
    Command command{.timeout = kTestRun};
    command.program = "/bin/sh";
    command.args = {"-c", std::move(script)};
    command.env.set("PATH", "/usr/bin:/bin");
    return command;
}

// True when the process `pidfd` refers to has ended within `timeout`.
bool ended(int pidfd, std::chrono::milliseconds timeout = 5s) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

TEST(RunProcess, ReportsExitCodesSignalsAndBothStreams) {
    struct Case {
        const char* script;
        std::optional<int> code, signal;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"echo out; echo err >&2", 0, {}, "out\n", "err\n"},
        {"printf partial; exit 3", 3, {}, "partial", ""},
        {"kill -TERM $$", {}, SIGTERM, "", ""},
        {"cat", 0, {}, "", ""},  // standard input is /dev/null unless given
    };
    for (const auto& c : cases) {
        auto result = run_process(shell(c.script));
        ASSERT_TRUE(result) << c.script;
        EXPECT_EQ(result->exit.code, c.code) << c.script;
        EXPECT_EQ(result->exit.signal, c.signal) << c.script;
        EXPECT_EQ(result->out.bytes, c.out) << c.script;
        EXPECT_EQ(result->err.bytes, c.err) << c.script;
        EXPECT_FALSE(result->timed_out);
    }
}

TEST(RunProcess, AStreamPastItsLimitIsDrainedAndReportedCut) {
    Command command = shell("head -c 10000000 /dev/zero; echo done >&2");
    command.out_limit = 64 * 1024;
    command.err_limit = 64 * 1024;
    command.timeout = 60s;  // a runner that stopped reading would stall the child until then
    auto result = run_process(command);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->timed_out);
    EXPECT_TRUE(result->exit.success());
    EXPECT_EQ(result->out.bytes.size(), 64u * 1024);
    EXPECT_TRUE(result->out.cut);
    EXPECT_EQ(result->err.bytes, "done\n");
    EXPECT_FALSE(result->err.cut);

    command = shell("printf 12345");
    command.out_limit = 5;  // exactly the limit is not cut
    EXPECT_FALSE(run_process(command)->out.cut);
}

TEST(RunProcess, DeadlineKillsTheGroupEvenWhenSigtermIsIgnored) {
    // The grandchild ignores SIGTERM too and keeps standard output open.
    Command command = shell("trap '' TERM; sh -c \"trap '' TERM; exec sleep 1000\" & echo $!; wait");
    command.timeout = 500ms;
    auto child = Child::start(command);
    ASSERT_TRUE(child);
    auto line = child->read_line(5s);
    ASSERT_TRUE(line);
    const int grandchild = ::pidfd_open(std::stoi(*line), 0);
    ASSERT_GE(grandchild, 0);

    auto result = child->communicate();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->timed_out);
    EXPECT_EQ(result->exit.signal, SIGKILL);
    EXPECT_TRUE(ended(grandchild));
    ::close(grandchild);
}

TEST(RunProcess, ANewSessionHasNoTerminalAndItsGroupIsStillKilled) {
    // ps prints the session leader and the controlling terminal ("?" for none).
    Command command = shell("ps -o sid= -o tty= -p $$; exec sleep 1000");
    command.new_session = true;
    command.timeout = 500ms;
    auto child = Child::start(command);
    ASSERT_TRUE(child) << child.error().text;
    auto line = child->read_line(5s);
    ASSERT_TRUE(line);
    EXPECT_EQ(std::stoi(*line), child->pid()) << *line;
    EXPECT_NE(line->find('?'), std::string::npos) << *line;
    auto result = child->communicate();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->timed_out);
    EXPECT_EQ(result->exit.signal, SIGKILL);
}

TEST(RunProcess, TheEnvironmentIsExactlyTheOneGiven) {
    Command command{.timeout = kTestRun};
    command.program = "/usr/bin/env";
    EXPECT_EQ(run_process(command)->out.bytes, "");

    command.env.set("A", "1");
    command.env.set("B", "two words");
    command.env.set("A", "3");  // set replaces
    EXPECT_EQ(run_process(command)->out.bytes, "B=two words\nA=3\n");

    ::setenv("ORVANE_PROCESS_PROBE", "inherited", 1);
    ::setenv("GIT_DIR", "/elsewhere", 1);
    command.env = Environment::inherit();
    command.env.remove_if([](std::string_view name) { return name.starts_with("GIT_"); });
    const std::string out = run_process(command)->out.bytes;
    EXPECT_NE(out.find("ORVANE_PROCESS_PROBE=inherited\n"), std::string::npos);
    EXPECT_EQ(out.find("GIT_DIR="), std::string::npos);
    EXPECT_EQ(command.env.get("ORVANE_PROCESS_PROBE"), "inherited");
}

TEST(RunProcess, RunsInTheGivenWorkingFolder) {
    const fs::path folder = fs::canonical(fs::temp_directory_path());
    Command command = shell("pwd -P");
    command.cwd = folder;
    EXPECT_EQ(run_process(command)->out.bytes, folder.string() + "\n");

    command.cwd = folder / "orvane-no-such-folder";
    auto result = run_process(command);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().os_code, ENOENT);
    EXPECT_NE(result.error().text.find("orvane-no-such-folder"), std::string::npos);
}

TEST(RunProcess, FeedsStandardInputAndSurvivesAChildThatStopsReading) {
    const std::string input(1 << 20, 'i');  // far more than a pipe holds
    Command command = shell("cat");
    command.input = input;
    auto result = run_process(command);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->out.bytes, input);

    command = shell("head -c 3");
    command.input = input;
    result = run_process(command);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->out.bytes, "iii");
    EXPECT_TRUE(result->exit.success());
}

TEST(RunProcess, RefusesProgramsItCannotStart) {
    Command command{.timeout = kTestRun};
    command.program = "sh";  // a bare name is never looked up
    EXPECT_FALSE(run_process(command));
    command.program = "/usr/bin/orvane-no-such-program";
    auto result = run_process(command);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().os_code, ENOENT);
}

// A set-up step the system refuses fails the start with the system's reason: with room for
// only the three standard descriptors, closing "everything from 3 on" cannot be arranged.
// A step that fails, in this process or in the child before its exec, fails the start with
// its error instead of starting a child that lacks it. With the descriptor limit at 3, the
// parent cannot open /dev/null; one above the lowest free descriptor lets the parent open it,
// and the child then finds no descriptor above its standard three to move it to.
TEST(RunProcess, ASpawnSetUpStepThatFailsFailsTheStart) {
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 3);
    ::close(lowest_free);
    struct Row {
        rlim_t limit;
        std::string_view text_start;
    };
    for (const Row row :
         {Row{3, "Too many open files"}, Row{rlim_t(lowest_free) + 1, "/bin/true: Too many open files"}}) {
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit tight = saved;
        tight.rlim_cur = row.limit;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        auto child =
            Child::start({.program = "/bin/true", .out = Output::inherit, .err = Output::inherit, .timeout = kTestRun});
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        ASSERT_FALSE(child) << row.limit;
        EXPECT_EQ(child.error().os_code, EMFILE) << child.error().text;
        EXPECT_TRUE(child.error().text.starts_with(row.text_start)) << child.error().text;
    }
}

TEST(RunProcess, DoesNotWaitForWhatTheChildLeftRunning) {
    // The background sleep holds standard output after its parent is gone.
    auto result = run_process(shell("sleep 1000 & echo $!"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->exit.success());
    const int leftover = std::stoi(result->out.bytes);
    EXPECT_TRUE(end_process(leftover, 1s));
    EXPECT_TRUE(end_process(leftover, 1s));  // already gone: fine
}

TEST(Child, APeerIsReadUntilReadyAndEndedByPid) {
    auto child = Child::start(shell("echo starting; echo ready; exec sleep 1000"));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->read_line(5s).value(), "starting");
    EXPECT_EQ(child->read_line(5s).value(), "ready");
    EXPECT_FALSE(child->read_line(50ms));  // nothing more to say yet
    ASSERT_TRUE(end_process(child->pid(), 1s));
    auto result = child->communicate();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit.signal, SIGTERM);
}

TEST(Child, StopEscalatesToSigkillAndTheDestructorKillsTheGroup) {
    auto stubborn = Child::start(shell("trap '' TERM; echo up; while :; do sleep 1; done"));
    ASSERT_TRUE(stubborn);
    ASSERT_TRUE(stubborn->read_line(5s));  // the trap is in place
    EXPECT_EQ(stubborn->stop(100ms).value().signal, SIGKILL);

    int grandchild = -1;
    {
        auto child = Child::start(shell("sleep 1000 & echo $!; wait"));
        ASSERT_TRUE(child);
        grandchild = ::pidfd_open(std::stoi(child->read_line(5s).value()), 0);
        ASSERT_GE(grandchild, 0);
    }
    EXPECT_TRUE(ended(grandchild));
    ::close(grandchild);
}

// What a signal handler calls on the way out: the group of every running child, with what it
// started, is killed.
TEST(Child, KillRunningChildrenEndsTheGroupsOfEveryUnreapedChild) {
    std::vector<Child> children;
    std::vector<int> grandchildren;
    for (int i = 0; i < 2; ++i) {
        auto child = Child::start(shell("sleep 1000 & echo $!; wait"));
        ASSERT_TRUE(child);
        const int grandchild = ::pidfd_open(std::stoi(child->read_line(5s).value()), 0);
        ASSERT_GE(grandchild, 0);
        grandchildren.push_back(grandchild);
        children.push_back(std::move(*child));
    }
    kill_running_children();
    for (int grandchild : grandchildren) {
        EXPECT_TRUE(ended(grandchild));
        ::close(grandchild);
    }
    for (auto& child : children)
        EXPECT_EQ(child.communicate().value().exit.signal, SIGKILL);
}

// The ending signals end the program by the same signal once its children are killed, except
// one it was started with ignored: under nohup, a hang-up still leaves it running.
TEST(Child, EndingSignalsEndTheProgramUnlessItStartedWithThemIgnored) {
    struct Row {
        int signal_number;
        bool ignored_at_start;
    };
    for (const Row row :
         {Row{SIGTERM, false}, Row{SIGINT, false}, Row{SIGHUP, false}, Row{SIGHUP, true}, Row{SIGINT, true}}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (row.ignored_at_start)
                std::signal(row.signal_number, SIG_IGN);
            end_children_with_program();
            ::raise(row.signal_number);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (row.ignored_at_start) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row.signal_number;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal_number) << row.signal_number;
        }
    }
}

// A program killed outright runs no handler; once it has called end_children_with_program,
// the kernel still ends each child it started. A detached child (the user's daemon) outlives
// it either way, and without the call no child is tied to it.
TEST(Child, AProgramKilledOutrightTakesItsChildrenWithItButNotItsDetachedOnes) {
    for (const bool tied : {true, false}) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            if (tied)
                end_children_with_program();
            auto child = Child::start({.program = "/bin/sleep", .args = {"1000"}, .timeout = kTestRun});
            auto detached = start_detached("/bin/sleep", {"1000"});
            const int pids[2] = {child ? child->pid() : -1, detached ? *detached : -1};
            if (::write(report[1], pids, sizeof pids) != sizeof pids)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(report[1]);
        int pids[2] = {-1, -1};
        ASSERT_EQ(::read(report[0], pids, sizeof pids), ssize_t(sizeof pids));
        ::close(report[0]);
        const int child = ::pidfd_open(pids[0], 0), detached = ::pidfd_open(pids[1], 0);
        ASSERT_GE(child, 0);
        ASSERT_GE(detached, 0);
        ASSERT_EQ(::kill(program, SIGKILL), 0);
        ASSERT_EQ(::waitpid(program, nullptr, 0), program);

        EXPECT_EQ(ended(child, tied ? 5s : 200ms), tied);
        EXPECT_FALSE(ended(detached, 200ms));
        EXPECT_TRUE(end_process(pids[0], 1s));
        EXPECT_TRUE(end_process(pids[1], 1s));
        ::close(child);
        ::close(detached);
    }
}

}  // namespace
}  // namespace orvane::platform
