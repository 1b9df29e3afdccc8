// links: orvane_workspace
// Listing and search of a large project. The tree comes from ORVANE_BENCH_TREE (as
// bench/workspace_vs_ripgrep.py builds it); without it a small tree is made for the run.
// The query is ORVANE_BENCH_QUERY, by default the token that tree plants in a few files.
#include "workspace/listing.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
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

}  // namespace

BENCHMARK_MAIN();
