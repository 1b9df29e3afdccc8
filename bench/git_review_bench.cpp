// links: orvane_desktop_repo_tools
// The review diff against a shell script that runs the same four Git commands with the same
// options, on a generated repository of 5,000 tracked files with 300 of them changed and 300
// new ones. Goal: the review's median wall time at most 1.2 times the script's. The two run
// alternately, call by call, so that both see the same load on a shared machine; both read
// Git's output through a pipe.
#include "desktop/src/repo_tools/git_review.hpp"
#include "platform/process.hpp"
#include "platform/program_lookup.hpp"
#include "platform/temp_folder.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace orvane;

// A temporary repository and an equivalent shell script are built once, on first use, and then
// shared read-only by the timed passes. Each pass runs the review coroutine on a small runtime and
// waits for it, then runs the script as a child process, and stores both wall times. The medians
// of the two series and their ratio become the counters, and the sizes of the last review go into
// the label. Setup happens before the loop, so none of it is timed.
constexpr int kTracked = 5'000, kChanged = 300, kNew = 300, kPerFolder = 100;

// The copy is sorted, so the caller's samples keep their order. With 21 samples the result is
// index 10, with ten on either side; an even count gives the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Parent folders are made on demand, and an existing file is replaced whole, which is how the
// tracked files are changed later.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Spreads the index over folders of kPerFolder files: 4784 gives d47/f84.txt.
std::string file_name(int i) {
    return "d" + std::to_string(i / kPerFolder) + "/f" + std::to_string(i % kPerFolder) + ".txt";
}

platform::ProcessResult run(const fs::path& program, std::vector<std::string> args, const fs::path& cwd) {
    platform::Command command{.program = program,
                              .args = std::move(args),
                              .env = platform::Environment::inherit(),
                              .cwd = cwd,
                              .timeout = std::chrono::minutes(5)};
    // Git refuses to commit without an identity, so one is given here and the bench does not
    // depend on the user's Git configuration.
    command.env.set("GIT_AUTHOR_NAME", "Bench");
    command.env.set("GIT_AUTHOR_EMAIL", "bench@example.invalid");
    command.env.set("GIT_COMMITTER_NAME", "Bench");
    command.env.set("GIT_COMMITTER_EMAIL", "bench@example.invalid");
    auto result = platform::run_process(command);
    // A failed start and a nonzero exit both end the whole bench, so callers can use the result
    // without checking it.
    if (!result || !result->exit.success()) {
        std::fprintf(stderr, "%s failed\n", program.c_str());
        std::exit(1);
    }
    return std::move(*result);
}

// Both paths lie inside folder, so it is kept beside them for as long as they are used.
struct World {
    platform::TempFolder folder;
    fs::path repo, script;
};

// The repository: one commit of 5,000 small files in 50 folders, then 300 of them changed
// on their last line (the diff stays within the listing's 64 KiB) and 300 new files.
const World& world() {
    static const World world = [] {
        auto made = platform::TempFolder::make(fs::temp_directory_path(), "orvane-bench-git-");
        if (!made)
            std::exit(1);
        World w{std::move(*made), {}, {}};
        w.repo = w.folder.path() / "repo";
        const fs::path git = *platform::find_installed_program("git");
        fs::create_directories(w.repo);
        run(git, {"init", "-q", "-b", "main"}, w.repo);
        for (int i = 0; i < kTracked; ++i)
            write(w.repo / file_name(i),
                  "line one\nline two\nline three\nline four\nvalue " + std::to_string(i) + "\n");
        // Everything is staged and committed before the edits below. The changed files then differ
        // from HEAD, and the new ones, never added, are listed as untracked.
        run(git, {"add", "-A"}, w.repo);
        run(git, {"commit", "-q", "-m", "tree"}, w.repo);
        // The integer step is 5,000 / 300 = 16, so the last index is 299 * 16 = 4784. No file is
        // picked twice, and all are tracked ones.
        for (int k = 0; k < kChanged; ++k)
            write(w.repo / file_name(k * (kTracked / kChanged)),
                  "line one\nline two\nline three\nline four\nvalue changed\n");
        for (int i = 0; i < kNew; ++i)
            write(w.repo / ("new/n" + std::to_string(i) + ".txt"), "new\n");

        w.script = w.folder.path() / "review.sh";
        // With optional locks off, Git does not write a refreshed index back, so one pass does not
        // alter the repository for the next.
        const std::string lead = git.string() + " --no-pager --no-optional-locks -c core.fsmonitor=false ";
        // Because of set -e, a failing Git command ends the script with a nonzero status, which
        // run treats as fatal; a partial script run is never timed as a full one.
        write(w.script, "#!/bin/sh\nset -e\ncd \"$1\"\n" + lead + "rev-parse --show-prefix\n" + lead +
                            "config --includes --name-only --null --list\n" + lead +
                            "diff --no-color --no-ext-diff --no-textconv --ignore-submodules=all HEAD --\n" + lead +
                            "ls-files -z --others --exclude-standard\n");
        fs::permissions(w.script, fs::perms::owner_all);
        return w;
    }();
    return world;
}

void BM_ReviewAgainstScript(benchmark::State& state) {
    const World& w = world();
    // The registry and the runtime are made outside the loop, which keeps their construction out
    // of the samples. They outlive each coroutine, since every pass waits for its result.
    desktop::shell::ChildRegistry children;
    desktop::host::Runtime runtime({.async_threads = 1, .blocking_threads = 2});
    std::vector<double> review_ms, script_ms;
    std::size_t diff_bytes = 0, untracked = 0;
    auto timed = [](std::vector<double>& into, auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    for (auto _ : state) {
        timed(review_ms, [&] {
            // The future blocks this thread until the coroutine ends, so the sample includes the
            // handover to the runtime and back.
            auto review = asio::co_spawn(runtime.executor(),
                                         desktop::repo_tools::git_diff_review(runtime, children, w.repo, std::nullopt),
                                         asio::use_future)
                              .get();
            if (!review) {
                state.SkipWithError(review.error().text.c_str());
                return;
            }
            diff_bytes = review->diff.size();
            untracked = review->untracked.size();
        });
        timed(script_ms, [&] {
            // This sample covers starting the shell as well as its four Git commands.
            benchmark::DoNotOptimize(run("/bin/sh", {w.script.string(), w.repo.string()}, w.repo));
        });
    }
    state.counters["review_ms"] = median(review_ms);
    state.counters["script_ms"] = median(script_ms);
    // A review median of 12 ms against 10 ms for the script gives 1.2, the edge of the goal.
    state.counters["ratio"] = median(review_ms) / median(script_ms);
    state.SetLabel(std::to_string(diff_bytes / 1024) + " KiB diff, " + std::to_string(untracked) + " new files");
}
// The library's own time per iteration spans a review and a script run together; only the counters
// tell them apart.
BENCHMARK(BM_ReviewAgainstScript)->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace

BENCHMARK_MAIN();
