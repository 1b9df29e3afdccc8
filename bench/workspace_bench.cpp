// links: orvane_workspace
// Listing and search of a large project. The tree comes from ORVANE_BENCH_TREE (as
// bench/workspace_vs_ripgrep.py builds it); without it a small tree is made for the run.
// The query is ORVANE_BENCH_QUERY, by default the token that tree plants in a few files.
#include "workspace/listing.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace orvane::workspace;

constexpr const char* kDefaultQuery = "ORVANE_BENCH_NEEDLE_7f3a";

// A small tree for runs without ORVANE_BENCH_TREE: 2,000 files of source-like text.
std::string small_tree() {
    static const std::string path = [] {
        const auto root = fs::temp_directory_path() / "orvane-workspace-bench-small";
        if (fs::exists(root / ".done"))
            return root.string();
        fs::remove_all(root);
        std::mt19937 random(7);
        for (int i = 0; i < 2000; ++i) {
            const auto dir = root / ("mod" + std::to_string(i % 40)) / ("pkg" + std::to_string(i % 7));
            fs::create_directories(dir);
            std::ofstream out(dir / ("file" + std::to_string(i) + ".c"));
            for (int line = 0; line < 200; ++line)
                out << "static int value_" << random() % 100000 << " = compute(" << line << ");\n";
            if (i % 250 == 0)
                out << "// " << kDefaultQuery << "\n";
        }
        std::ofstream(root / ".gitignore") << "build/\n*.o\n";
        std::ofstream(root / ".done");
        return root.string();
    }();
    return path;
}

std::string tree() {
    const char* given = std::getenv("ORVANE_BENCH_TREE");
    return given != nullptr ? std::string(given) : small_tree();
}

std::string query() {
    const char* given = std::getenv("ORVANE_BENCH_QUERY");
    return given != nullptr ? std::string(given) : std::string(kDefaultQuery);
}

void BM_ListProjectFiles(benchmark::State& state) {
    auto project = open_project(tree());
    if (!project) {
        state.SkipWithError(project.error().text.c_str());
        return;
    }
    std::size_t listed = 0;
    for (auto _ : state) {
        auto files = list_project_files(*project, kMaxListing);
        if (!files) {
            state.SkipWithError(files.error().text.c_str());
            return;
        }
        listed = files->size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListProjectFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchProject(benchmark::State& state) {
    auto project = open_project(tree());
    if (!project) {
        state.SkipWithError(project.error().text.c_str());
        return;
    }
    const std::string q = query();
    std::size_t hits = 0;
    for (auto _ : state) {
        auto found = search_project(*project, q);
        if (!found) {
            state.SkipWithError(found.error().text.c_str());
            return;
        }
        hits = found->size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchProject)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where a search's time goes, one thread, phase by phase: the walk that lists the files,
// reading them, looking for the query, and the text checks with the secret guard that a
// file holding the query must pass (run here on every file, as if each held a hit; a
// search whose query is nowhere runs none).
void BM_SearchPhases(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto project = open_project(tree());
    if (!project) {
        state.SkipWithError(project.error().text.c_str());
        return;
    }
    const std::string q = query();
    double walk = 0, read = 0, match = 0, check = 0, bytes = 0;
    std::string buffer;
    for (auto _ : state) {
        auto start = Clock::now();
        auto files = list_project_files(*project, kMaxListing);
        if (!files) {
            state.SkipWithError(files.error().text.c_str());
            return;
        }
        auto split = Clock::now();
        walk += std::chrono::duration<double, std::milli>(split - start).count();
        for (const auto& path : *files) {
            auto t0 = Clock::now();
            if (!read_walked_file_bytes(project->dir, path, buffer))
                continue;
            auto t1 = Clock::now();
            benchmark::DoNotOptimize(::memmem(buffer.data(), buffer.size(), q.data(), q.size()));
            auto t2 = Clock::now();
            benchmark::DoNotOptimize(check_file_text(buffer));
            auto t3 = Clock::now();
            read += std::chrono::duration<double, std::milli>(t1 - t0).count();
            match += std::chrono::duration<double, std::milli>(t2 - t1).count();
            check += std::chrono::duration<double, std::milli>(t3 - t2).count();
            bytes += static_cast<double>(buffer.size());
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["walk_ms"] = walk / n;
    state.counters["read_ms"] = read / n;
    state.counters["match_ms"] = match / n;
    state.counters["check_ms"] = check / n;
    state.counters["MB"] = bytes / n / 1e6;
}
BENCHMARK(BM_SearchPhases)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
