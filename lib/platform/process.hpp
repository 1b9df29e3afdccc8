// Running external programs (git, ssh, npm, test peers) without a shell. The caller names
// the program by its full path, every argument, the whole environment and the working
// folder; nothing is looked up or interpreted on the way. Output is captured under a byte
// limit per stream: past it the bytes are read and dropped, so the child never stalls on a
// full pipe, and the stream is reported as cut. Each child leads its own process group; at
// the deadline the whole group is killed, and no child outlives the object that started it.
#pragma once
#include "core/result.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.hpp"

namespace orvane::platform {

// A child's environment as "NAME=value" entries, exactly what it will see.
class Environment {
public:
    Environment() = default;       // empty
    static Environment inherit();  // the running process's own variables

    void set(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    void remove_if(const std::function<bool(std::string_view name)>& predicate);
    std::optional<std::string_view> get(std::string_view name) const;
    const std::vector<std::string>& entries() const noexcept { return entries_; }

private:
    std::vector<std::string> entries_;
};

enum class Output { capture, discard, inherit };

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// How long a child may run, counted from its start. It has no default on purpose: a program
// that blocks (Git reading a FIFO its configuration includes, an ssh waiting on a silent
// host) would otherwise hold its caller forever, so every caller states its limit and why.
struct TimeLimit {
    template <class Rep, class Period>
    TimeLimit(std::chrono::duration<Rep, Period> limit) : value(limit) {}  // NOLINT: reads as `.timeout = 5s`
    std::chrono::milliseconds value;
};

struct Command {
    std::filesystem::path program;  // absolute; never searched for in PATH
    std::vector<std::string> args;  // after the program's own name
    Environment env;
    std::filesystem::path cwd;  // empty: the caller's working folder
    // Bytes for standard input, which is then closed; none: /dev/null. Borrowed: they must
    // stay alive until the run ends.
    std::optional<std::string_view> input;
    Output out = Output::capture;
    Output err = Output::capture;
    std::size_t out_limit = kNoLimit;
    std::size_t err_limit = kNoLimit;
    // Counted from the start. When it passes in `communicate`, the child's process group gets
    // SIGKILL and the run answers `timed_out`. No default: see TimeLimit.
    TimeLimit timeout;
    // A session of its own (setsid) instead of only a group: no controlling terminal, so a
    // tool that would prompt there (ssh, git's credential helpers) cannot. The child still
    // leads its group, which a deadline or the Child's end kills.
    bool new_session = false;
};

struct Captured {
    std::string bytes;  // at most the stream's limit
    bool cut = false;   // more bytes arrived than the limit let through
};

struct ExitStatus {
    std::optional<int> code;    // set when the program ended by itself
    std::optional<int> signal;  // set when a signal ended it
    bool success() const noexcept { return code == 0; }
};

struct ProcessResult {
    ExitStatus exit;
    bool timed_out = false;
    Captured out, err;
};

// A started child. Destroying it kills the child's process group and reaps the child.
class Child {
public:
    static Result<Child> start(const Command& command);

    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    ~Child();

    int pid() const noexcept { return pid_; }

    // Feeds the input, collects captured output until the child ends (or the deadline
    // passes), then reaps it. After the child ends, what it left in the pipes is read; a
    // process it left behind that still holds them is not waited for.
    Result<ProcessResult> communicate();

    // For peers that announce themselves on standard output (a port, "ready"): the next line
    // without its line feed. Fails at end of output or when `timeout` passes.
    Result<std::string> read_line(std::chrono::milliseconds timeout);

    // SIGTERM to the process group, SIGKILL when the child has not ended within `grace`.
    Result<ExitStatus> stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    Child() = default;
    Result<void> adopt(const Command& command, UniqueFd in, UniqueFd out, UniqueFd err);
    void kill_group() noexcept;
    ExitStatus reap() noexcept;

    int pid_ = -1;
    bool reaped_ = true;
    UniqueFd pidfd_, in_, out_, err_;
    std::string_view input_;
    std::size_t out_limit_ = kNoLimit, err_limit_ = kNoLimit;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::string pending_out_;  // read by read_line past the line it answered
};

// Starts the command and runs it to the end.
Result<ProcessResult> run_process(const Command& command);

// How a caller's commands are run to their end: `run_process`, or an owner's run that
// registers the child meanwhile so that the owner can end it (the desktop's exit path).
using RunToEnd = std::function<Result<ProcessResult>(const Command& command)>;

// SIGKILL to the process group of every child a Child started and has not reaped yet, so
// that a program ended by a signal leaves none of them behind. Async-signal-safe.
void kill_running_children() noexcept;

// From now on every child that Child::start starts also gets SIGKILL from the kernel when the
// thread that started it ends, and so when the program dies by a SIGKILL no handler sees.
// For a program that runs each child to its end on the thread that started it (the command
// line, through end_children_with_program); start_detached's children are never tied.
void end_children_with_starter() noexcept;

// Starts `program` with `args` in a session of its own, not tied to this process: standard
// input, output and error on /dev/null, no other descriptor inherited, the environment and
// working folder inherited. Nothing ever kills it on our behalf (the user's daemon must
// outlive the window that started it). Answers its pid.
Result<int> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// Waits without a limit until our child `pid` ends, and reaps it.
ExitStatus wait_for_child(int pid) noexcept;

// SIGKILL to the process group that `leader` leads (a Child's pid). Nothing when it is gone.
void kill_process_group(int leader) noexcept;

// Whether a process of the group that `leader` leads still runs. A zombie, which does nothing
// more and only waits for its parent, does not count.
bool process_group_runs(int leader) noexcept;

// Ends a process that is not our child (a daemon that reported its pid): SIGTERM, then
// SIGKILL after `grace`; answers when it is gone. A pid that no longer exists is not an error.
Result<void> end_process(int pid, std::chrono::milliseconds grace = std::chrono::seconds(5));

}  // namespace orvane::platform
