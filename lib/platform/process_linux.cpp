// Linux notes. A child starts as glibc's posix_spawn starts one, a clone with CLONE_VFORK
// that runs our steps until its exec, so a missing program is an error here and not a child
// exiting with 127. The steps are our own because posix_spawn has none that sets the
// parent-death signal (end_children_with_starter). The child leads a new process group,
// which lets one kill(-pid) reach what it started too. The group is signalled only while the leader is unreaped: until then its pid, and so the
// group id, cannot be reused. A pidfd tells when the child ends without a SIGCHLD handler.
// Writes to the child's stdin happen with SIGPIPE blocked in this thread, and a SIGPIPE that
// one of them raises is consumed, so a child that stops reading cannot kill the runner.
#include "platform/process.hpp"

#include "platform/os_error.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
// glibc 2.36 declares the pidfd calls without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

struct Pipe {
    UniqueFd read, write;
};

struct ChildPipes {
    Pipe in, out, err;
};

Result<Pipe> make_pipe(bool parent_reads) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail_errno(errno);
    Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
    // Only the runner's end is non-blocking; the child's end stays as programs expect.
    const int ours = parent_reads ? fds[0] : fds[1];
    ::fcntl(ours, F_SETFL, ::fcntl(ours, F_GETFL) | O_NONBLOCK);
    return pipe;
}

// Reads what is available into `sink` up to its limit, dropping the rest. Closes `fd` at end
// of stream. Answers false when the pipe had nothing right now.
bool read_some(UniqueFd& fd, Captured& sink, std::size_t limit) {
    std::array<char, 65536> buffer;
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return false;
        fd.reset();  // a broken pipe ends the stream like EOF
        return false;
    }
    if (n == 0) {
        fd.reset();
        return false;
    }
    const std::size_t room = limit - std::min(limit, sink.bytes.size());
    const std::size_t keep = std::min(room, static_cast<std::size_t>(n));
    sink.bytes.append(buffer.data(), keep);
    if (keep < static_cast<std::size_t>(n))
        sink.cut = true;
    return true;
}

// Writes as much of `input` as the pipe takes; closes `fd` when all is written or the child
// stopped reading.
void write_some(UniqueFd& fd, std::string_view& input) {
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE);

    const ssize_t n = input.empty() ? 0 : ::write(fd.get(), input.data(), input.size());
    const int err = errno;
    if (n > 0)
        input.remove_prefix(static_cast<std::size_t>(n));
    if (n < 0 && err == EPIPE && !was_pending) {
        const timespec zero{};
        ::sigtimedwait(&pipe_only, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);

    if (input.empty() || (n < 0 && err != EAGAIN && err != EINTR))
        fd.reset();
}

int poll_timeout(const std::optional<Clock::time_point>& deadline) {
    if (!deadline)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

ExitStatus decode_status(int status) {
    if (WIFEXITED(status))
        return {WEXITSTATUS(status), std::nullopt};
    if (WIFSIGNALED(status))
        return {std::nullopt, WTERMSIG(status)};
    return {};
}

// Blocks until `pidfd` reports the process ended or `timeout_ms` passes (-1: no limit).
bool wait_pidfd(int pidfd, int timeout_ms) {
    pollfd p{pidfd, POLLIN, 0};
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const int rc = ::poll(&p, 1, timeout_ms);
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
        if (timeout_ms >= 0)
            timeout_ms = static_cast<int>(
                std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count()));
    }
}

// What a command names that the start would report wrongly or not at all.
Result<void> check_command(const Command& command) {
    if (!command.program.is_absolute())
        return fail("Программа должна быть указана полным путём: " + command.program.string());
    if (command.cwd.empty())
        return {};
    // A failing chdir in the child would read as if the program were missing.
    struct stat st;
    if (::stat(command.cwd.c_str(), &st) != 0)
        return fail_os(command.cwd.string() + ": " + os_error_text(errno), errno);
    if (!S_ISDIR(st.st_mode))
        return fail_os(command.cwd.string() + ": " + os_error_text(ENOTDIR), ENOTDIR);
    return {};
}

// What becomes the child's standard input, output and error, and our ends of its pipes.
// Every descriptor here closes on exec, so no other child inherits one.
struct ChildStreams {
    Pipe in, out, err;
    UniqueFd null_in, null_out;
    std::array<int, 3> child_ends{-1, -1, -1};  // -1: the stream stays ours
};

Result<UniqueFd> open_null(int flags) {
    const int fd = ::open("/dev/null", flags | O_CLOEXEC);
    if (fd < 0)
        return fail_errno(errno);
    return UniqueFd(fd);
}

// Standard input: the input's pipe or /dev/null.
Result<void> set_up_input(const Command& command, ChildStreams& streams) {
    if (!command.input) {
        auto null = open_null(O_RDONLY);
        if (!null)
            return std::unexpected(null.error());
        streams.null_in = std::move(*null);
        streams.child_ends[0] = streams.null_in.get();
        return {};
    }
    auto pipe = make_pipe(false);
    if (!pipe)
        return std::unexpected(pipe.error());
    streams.in = std::move(*pipe);
    streams.child_ends[0] = streams.in.read.get();
    return {};
}

// Standard output or error (`target`) as `mode` asks: a pipe, /dev/null, or ours.
Result<void> set_up_output(Output mode, int target, Pipe& pipe, ChildStreams& streams) {
    if (mode == Output::inherit)
        return {};
    if (mode == Output::discard) {
        if (!streams.null_out.valid()) {
            auto null = open_null(O_WRONLY);
            if (!null)
                return std::unexpected(null.error());
            streams.null_out = std::move(*null);
        }
        streams.child_ends[target] = streams.null_out.get();
        return {};
    }
    auto made = make_pipe(true);
    if (!made)
        return std::unexpected(made.error());
    pipe = std::move(*made);
    streams.child_ends[target] = pipe.write.get();
    return {};
}

Result<void> set_up_streams(const Command& command, ChildStreams& streams) {
    if (auto in = set_up_input(command, streams); !in)
        return in;
    if (auto out = set_up_output(command.out, 1, streams.out, streams); !out)
        return out;
    return set_up_output(command.err, 2, streams.err, streams);
}

// The program, argv and envp as execve takes them, owned for the start's length.
struct ExecArguments {
    explicit ExecArguments(const Command& command)
        : program(command.program.string()), args(command.args), env(command.env.entries()) {
        argv.push_back(program.data());
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    std::string program;
    std::vector<std::string> args, env;
    std::vector<char*> argv, envp;
};

// Everything the child does between its clone and its exec, prepared by the parent.
struct SpawnPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    std::array<int, 3> streams;
    const char* cwd;  // none: ours
    bool new_session;
    bool end_with_starter;
    pid_t parent;
    int error = 0;  // written by the child: the error number of the step or exec that failed
};

// Set by end_children_with_starter(): children started from then on get the parent-death signal.
std::atomic<bool> children_end_with_starter{false};

// The kernel's form of a sigaction. All zero is SIG_DFL with no flags and no mask, whatever
// the order of the fields on this machine.
struct KernelSigaction {
    void* fields[4] = {};
};

[[noreturn]] void child_failed(SpawnPlan& plan) {
    plan.error = errno;
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

// The child. It shares our memory until its exec, so it makes bare system calls only: no
// lock, no allocation, no handler or wrapper of ours (a sanitizer's included) may run in it.
int run_child(void* arg) {
    SpawnPlan& plan = *static_cast<SpawnPlan*>(arg);
    // Every signal back to its default action, an ignored SIGPIPE too, while the mask the
    // parent set still blocks them all.
    const KernelSigaction default_action;
    const std::uint64_t no_signals = 0;
    for (int number = 1; number < _NSIG; ++number)
        if (number != SIGKILL && number != SIGSTOP)
            ::syscall(SYS_rt_sigaction, number, &default_action, nullptr, sizeof no_signals);
    // setsid also makes the child lead its group; without it, a group of its own.
    if ((plan.new_session ? ::syscall(SYS_setsid) : ::syscall(SYS_setpgid, 0, 0)) < 0)
        child_failed(plan);
    if (plan.end_with_starter) {
        if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
            child_failed(plan);
        // The starter died before the signal was set: nobody would end this child.
        if (::syscall(SYS_getppid) != plan.parent)
            ::syscall(SYS_exit_group, 127);
    }
    // A source among 0-2 could be overwritten by an earlier copy, so all first move above them.
    std::array<long, 3> sources{-1, -1, -1};
    for (int target = 0; target < 3; ++target)
        if (plan.streams[target] >= 0 && (sources[target] = ::syscall(SYS_fcntl, plan.streams[target], F_DUPFD, 3)) < 0)
            child_failed(plan);
    for (int target = 0; target < 3; ++target)
        if (sources[target] >= 0 && ::syscall(SYS_dup3, sources[target], target, 0) < 0)
            child_failed(plan);
    // Descriptors the caller opened without O_CLOEXEC stay with the caller.
    if (::syscall(SYS_close_range, 3, ~0U, 0) != 0)
        child_failed(plan);
    if (plan.cwd != nullptr && ::syscall(SYS_chdir, plan.cwd) != 0)
        child_failed(plan);
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, nullptr, sizeof no_signals);
    ::syscall(SYS_execve, plan.program, plan.argv, plan.envp);
    child_failed(plan);
}

// Starts the command's child on `streams`. The clone shares our memory and runs on a stack of
// its own while this thread waits for its exec (CLONE_VFORK), so a step or an exec that fails
// comes back here as an error, not as a child ending with 127.
Result<pid_t> spawn(const Command& command, const ChildStreams& streams, bool end_with_starter) {
    ExecArguments exec(command);
    SpawnPlan plan{.program = exec.program.c_str(),
                   .argv = exec.argv.data(),
                   .envp = exec.envp.data(),
                   .streams = streams.child_ends,
                   .cwd = command.cwd.empty() ? nullptr : command.cwd.c_str(),
                   .new_session = command.new_session,
                   .end_with_starter = end_with_starter,
                   .parent = ::getpid()};
    constexpr std::size_t kStackSize = 64 * 1024;
    void* stack = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return fail_errno(errno);
    // No handler of ours may run in the child before it has set them all back to the default.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid =
        ::clone(run_child, static_cast<char*>(stack) + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    const int clone_error = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::munmap(stack, kStackSize);
    if (pid < 0)
        return fail_errno(clone_error);
    if (plan.error != 0) {
        wait_for_child(pid);
        return fail_os(exec.program + ": " + os_error_text(plan.error), plan.error);
    }
    return pid;
}

// The groups of the children not yet reaped, for kill_running_children, which may run in a
// signal handler: a fixed table of atomic slots, 0 for a free one. 256 is far more children
// than either program runs at once; a child past them is still killed by its own owner.
std::array<std::atomic<int>, 256> running_groups{};

void track_group(int pid) noexcept {
    for (auto& slot : running_groups) {
        int free = 0;
        if (slot.compare_exchange_strong(free, pid))
            return;
    }
}

void untrack_group(int pid) noexcept {
    for (auto& slot : running_groups) {
        int expected = pid;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

}  // namespace

// --- Environment -------------------------------------------------------------------------

Environment Environment::inherit() {
    Environment env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        env.entries_.emplace_back(*entry);
    return env;
}

void Environment::set(std::string_view name, std::string_view value) {
    remove(name);
    entries_.push_back(std::string(name) + "=" + std::string(value));
}

void Environment::remove(std::string_view name) {
    std::erase_if(entries_, [&](const std::string& e) { return name_of(e) == name; });
}

void Environment::remove_if(const std::function<bool(std::string_view)>& predicate) {
    std::erase_if(entries_, [&](const std::string& e) { return predicate(name_of(e)); });
}

std::optional<std::string_view> Environment::get(std::string_view name) const {
    for (const auto& entry : entries_)
        if (name_of(entry) == name && entry.size() > name.size())
            return std::string_view(entry).substr(name.size() + 1);
    return std::nullopt;
}

// --- Child -------------------------------------------------------------------------------

Result<Child> Child::start(const Command& command) {
    if (auto usable = check_command(command); !usable)
        return std::unexpected(std::move(usable.error()));
    ChildStreams streams;
    if (auto ready = set_up_streams(command, streams); !ready)
        return std::unexpected(std::move(ready.error()));
    auto pid = spawn(command, streams, children_end_with_starter.load());
    if (!pid)
        return std::unexpected(std::move(pid.error()));
    Child child;
    child.pid_ = *pid;
    child.reaped_ = false;
    track_group(*pid);
    if (auto adopted =
            child.adopt(command, std::move(streams.in.write), std::move(streams.out.read), std::move(streams.err.read));
        !adopted)
        return std::unexpected(std::move(adopted.error()));  // the destructor kills and reaps the child
    return child;
}

Result<void> Child::adopt(const Command& command, UniqueFd in, UniqueFd out, UniqueFd err) {
    const int pidfd = ::pidfd_open(pid_, 0);
    if (pidfd < 0)
        return fail_errno(errno);
    pidfd_.reset(pidfd);
    in_ = std::move(in);
    out_ = std::move(out);
    err_ = std::move(err);
    input_ = command.input.value_or(std::string_view{});
    out_limit_ = command.out_limit;
    err_limit_ = command.err_limit;
    deadline_ = Clock::now() + command.timeout.value;
    return {};
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_),
      reaped_(std::exchange(other.reaped_, true)),
      pidfd_(std::move(other.pidfd_)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      input_(other.input_),
      out_limit_(other.out_limit_),
      err_limit_(other.err_limit_),
      deadline_(other.deadline_),
      pending_out_(std::move(other.pending_out_)) {}

Child::~Child() {
    if (!reaped_) {
        kill_group();
        reap();
    }
}

void Child::kill_group() noexcept {
    if (!reaped_)
        ::kill(-pid_, SIGKILL);
}

ExitStatus Child::reap() noexcept {
    // Forgotten before the wait: once reaped, the group's id may be reused by another.
    untrack_group(pid_);
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    reaped_ = true;
    pidfd_.reset();
    return rc == pid_ ? decode_status(status) : ExitStatus{};
}

Result<ProcessResult> Child::communicate() {
    if (reaped_)
        return fail_errno(ECHILD);
    ProcessResult result;
    result.out.bytes = std::move(pending_out_);
    pending_out_.clear();
    if (result.out.bytes.size() > out_limit_) {
        result.out.bytes.resize(out_limit_);
        result.out.cut = true;
    }
    std::string_view input = input_;

    for (bool running = true; running;) {
        if (deadline_ && Clock::now() >= *deadline_) {
            kill_group();
            result.timed_out = true;
            break;
        }
        std::array<pollfd, 4> fds;
        std::size_t count = 0;
        const auto watch = [&](UniqueFd& fd, short events) {
            fds[count++] = pollfd{fd.valid() ? fd.get() : -1, events, 0};
        };
        watch(out_, POLLIN);
        watch(err_, POLLIN);
        watch(in_, POLLOUT);
        watch(pidfd_, POLLIN);
        const int rc = ::poll(fds.data(), count, poll_timeout(deadline_));
        if (rc < 0 && errno != EINTR) {
            const int error = errno;
            kill_group();
            reap();
            return fail_errno(error);
        }
        if (rc <= 0)
            continue;
        if (fds[0].revents != 0)
            read_some(out_, result.out, out_limit_);
        if (fds[1].revents != 0)
            read_some(err_, result.err, err_limit_);
        if (fds[2].revents != 0)
            write_some(in_, input);
        if (fds[3].revents != 0)
            running = false;
    }

    // The child has ended or been killed: take what is left in the pipes, without waiting
    // for anyone else who may still hold them.
    in_.reset();
    while (out_.valid() && read_some(out_, result.out, out_limit_)) {
    }
    while (err_.valid() && read_some(err_, result.err, err_limit_)) {
    }
    out_.reset();
    err_.reset();
    result.exit = reap();
    return result;
}

Result<std::string> Child::read_line(std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    for (;;) {
        if (const auto end = pending_out_.find('\n'); end != std::string::npos) {
            std::string line = pending_out_.substr(0, end);
            pending_out_.erase(0, end + 1);
            return line;
        }
        if (!out_.valid())
            return fail("Процесс закрыл свой вывод");
        pollfd p{out_.get(), POLLIN, 0};
        const int rc = ::poll(&p, 1, poll_timeout(until));
        if (rc == 0)
            return fail("Процесс не ответил вовремя");
        if (rc < 0 && errno != EINTR)
            return fail_errno(errno);
        Captured sink;
        read_some(out_, sink, kNoLimit);
        pending_out_ += sink.bytes;
    }
}

Result<ExitStatus> Child::stop(std::chrono::milliseconds grace) {
    if (reaped_)
        return fail_errno(ECHILD);
    ::kill(-pid_, SIGTERM);
    if (!wait_pidfd(pidfd_.get(), static_cast<int>(grace.count())))
        kill_group();
    in_.reset();
    out_.reset();
    err_.reset();
    return reap();
}

Result<ProcessResult> run_process(const Command& command) {
    auto child = Child::start(command);
    if (!child)
        return std::unexpected(child.error());
    return child->communicate();
}

Result<int> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    // Never run to an end by us, so its time limit is never counted.
    const Command command{.program = program,
                          .args = args,
                          .env = Environment::inherit(),
                          .out = Output::discard,
                          .err = Output::discard,
                          .timeout = std::chrono::milliseconds::zero(),
                          .new_session = true};
    if (auto usable = check_command(command); !usable)
        return std::unexpected(std::move(usable.error()));
    ChildStreams streams;
    if (auto ready = set_up_streams(command, streams); !ready)
        return std::unexpected(std::move(ready.error()));
    return spawn(command, streams, false);
}

void end_children_with_starter() noexcept { children_end_with_starter = true; }

ExitStatus wait_for_child(int pid) noexcept {
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid, &status, 0);
    } while (rc < 0 && errno == EINTR);
    return rc == pid ? decode_status(status) : ExitStatus{};
}

void kill_running_children() noexcept {
    for (auto& slot : running_groups)
        if (const int leader = slot.load(); leader > 0)
            ::kill(-leader, SIGKILL);
}

void kill_process_group(int leader) noexcept {
    if (leader > 0)
        ::kill(-leader, SIGKILL);
}

bool process_group_runs(int leader) noexcept {
    if (leader <= 0 || (::kill(-leader, 0) != 0 && errno == ESRCH))
        return false;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int fd = ::open(("/proc/" + name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::array<char, 1024> buffer{};
        const ssize_t got = ::read(fd, buffer.data(), buffer.size() - 1);
        ::close(fd);
        if (got <= 0)
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold anything, so read after its last ')'.
        std::string_view stat(buffer.data(), std::size_t(got));
        const auto close = stat.rfind(')');
        if (close == std::string_view::npos)
            continue;
        char state = 0;
        int parent = 0, group = 0;
        const std::string rest(stat.substr(close + 1));
        if (std::sscanf(rest.c_str(), " %c %d %d", &state, &parent, &group) == 3 && group == leader && state != 'Z')
            return true;
    }
    return false;
}

Result<void> end_process(int pid, std::chrono::milliseconds grace) {
    const int fd = ::pidfd_open(pid, 0);
    if (fd < 0)
        return errno == ESRCH ? Result<void>{} : fail_errno(errno);
    const UniqueFd pidfd(fd);
    // Signals through the pidfd reach this very process even if its pid is reused meanwhile.
    if (::pidfd_send_signal(fd, SIGTERM, nullptr, 0) != 0)
        return errno == ESRCH ? Result<void>{} : fail_errno(errno);
    if (wait_pidfd(fd, static_cast<int>(grace.count())))
        return {};
    if (::pidfd_send_signal(fd, SIGKILL, nullptr, 0) != 0 && errno != ESRCH)
        return fail_errno(errno);
    wait_pidfd(fd, -1);
    return {};
}

}  // namespace orvane::platform
