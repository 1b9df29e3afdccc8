// links: orvane_outline sqlite3
// The outline of a large source file parsed (a cache miss) against the same outline from
// the cache (a hit), parse throughput over a tree of real sources, and the hits and misses
// of outlining a tree twice. Goals: a hit at least 30x cheaper than a parse of the same
// large file in wall time (BM_HitAgainstParse pairs the two call by call), and a cold parse
// of at least 10 MB/s (BM_ParseTree).
//
// The sources are the grammar packages' own JavaScript and TypeScript and the system's
// Python standard library. The profile folder (and so cache.db) lives in a temporary folder.
#include "workspace/outline/outline.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace orvane::workspace;

constexpr std::size_t kTreeBytes = 8 << 20;  // enough files to average over, quick to run

struct SourceFile {
    std::string relative;  // below the tree's root
    std::string text;
    Grammar grammar;
};

struct Tree {
    fs::path root;
    std::vector<SourceFile> files;
    std::size_t bytes = 0;
};

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A copy of the sources in one temporary project folder (the project layer never follows
// a link out of the project).
const Tree& tree() {
    static const Tree tree = [] {
        std::vector<std::pair<fs::path, std::string>> sources;  // folder, name in the tree
        sources.emplace_back(fs::path(ORVANE_SOURCE_DIR) / "lib/workspace/outline/grammars/node_modules", "npm");
        std::vector<fs::path> pythons;
        for (const auto& entry : fs::directory_iterator("/usr/lib"))
            if (entry.path().filename().string().starts_with("python3.") && fs::exists(entry.path() / "os.py"))
                pythons.push_back(entry.path());
        std::sort(pythons.begin(), pythons.end());
        if (!pythons.empty())
            sources.emplace_back(pythons.back(), "python");

        Tree t;
        t.root = fs::temp_directory_path() / ("orvane-outline-bench-tree-" + std::to_string(std::random_device()()));
        for (const auto& [folder, name] : sources) {
            if (!fs::exists(folder))
                continue;
            std::vector<fs::path> paths;
            for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
                if (it->is_regular_file() && !it->is_symlink() && it->file_size() <= 262'144)
                    paths.push_back(it->path());
            std::sort(paths.begin(), paths.end());
            for (const fs::path& path : paths) {
                const fs::path relative = fs::path(name) / fs::relative(path, folder);
                auto grammar = grammar_for_path(relative.string());
                if (!grammar || t.bytes >= kTreeBytes)
                    continue;
                std::string text = slurp(path);
                fs::create_directories((t.root / relative).parent_path());
                fs::copy_file(path, t.root / relative);
                t.bytes += text.size();
                t.files.push_back({relative.string(), std::move(text), *grammar});
            }
        }
        return t;
    }();
    return tree;
}

const ProjectRoot& project() {
    static const ProjectRoot root = *open_project(tree().root.string());
    return root;
}

// The largest file of the tree that outline_file accepts (a few files hold test keys).
const SourceFile& large_file() {
    static const SourceFile* best = [] {
        const SourceFile* found = nullptr;
        for (const SourceFile& file : tree().files)
            if ((!found || file.text.size() > found->text.size()) && outline_file(project(), file.relative))
                found = &file;
        return found;
    }();
    return *best;
}

void BM_OutlineLargeFileCold(benchmark::State& state) {
    const SourceFile& file = large_file();
    const fs::path on_disk = tree().root / file.relative;
    const fs::path copy = tree().root / ("cold-" + fs::path(file.relative).filename().string());
    fs::copy_file(on_disk, copy, fs::copy_options::overwrite_existing);
    auto when = fs::last_write_time(copy);
    for (auto _ : state) {
        state.PauseTiming();
        when += std::chrono::milliseconds(1);  // a new version: a new key, so a miss
        fs::last_write_time(copy, when);
        state.ResumeTiming();
        benchmark::DoNotOptimize(outline_file(project(), copy.filename().string()));
    }
    fs::remove(copy);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
    state.SetLabel(file.relative + ", " + std::to_string(file.text.size() / 1024) + " KiB");
}
BENCHMARK(BM_OutlineLargeFileCold)->Unit(benchmark::kMicrosecond);

void BM_OutlineLargeFileWarm(benchmark::State& state) {
    const SourceFile& file = large_file();
    outline_file(project(), file.relative);  // stores it
    for (auto _ : state)
        benchmark::DoNotOptimize(outline_file(project(), file.relative));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
    state.SetLabel(file.relative + ", " + std::to_string(file.text.size() / 1024) + " KiB");
}
BENCHMARK(BM_OutlineLargeFileWarm)->Unit(benchmark::kMicrosecond);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A miss (a new version of the file: parse and store) and a hit of the same large file,
// alternating call by call so that both see the same load on a shared machine. The ratio
// is of the medians of wall time; CPU time is given beside it.
void BM_HitAgainstParse(benchmark::State& state) {
    const SourceFile& file = large_file();
    const fs::path copy = tree().root / ("paired-" + fs::path(file.relative).filename().string());
    fs::copy_file(tree().root / file.relative, copy, fs::copy_options::overwrite_existing);
    const std::string name = copy.filename().string();
    auto when = fs::last_write_time(copy);
    std::vector<double> miss_wall, hit_wall, miss_cpu, hit_cpu;
    auto timed = [&](std::vector<double>& wall, std::vector<double>& cpu) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t start_cpu = std::clock();
        benchmark::DoNotOptimize(outline_file(project(), name));
        cpu.push_back(1e3 * static_cast<double>(std::clock() - start_cpu) / CLOCKS_PER_SEC);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    for (auto _ : state) {
        when += std::chrono::milliseconds(1);  // a new version: a new key, so a miss
        fs::last_write_time(copy, when);
        timed(miss_wall, miss_cpu);
        timed(hit_wall, hit_cpu);
    }
    fs::remove(copy);
    state.counters["parse_ms"] = median(miss_wall);
    state.counters["hit_ms"] = median(hit_wall);
    state.counters["parse_cpu_ms"] = median(miss_cpu);
    state.counters["hit_cpu_ms"] = median(hit_cpu);
    state.counters["ratio_wall"] = median(miss_wall) / median(hit_wall);
    state.SetLabel(file.relative + ", " + std::to_string(file.text.size() / 1024) + " KiB");
}
BENCHMARK(BM_HitAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(21);

// The two halves of a call that a hit cannot save (the bounded read with its checks and
// the hash) and the one it saves (the parse), for the same large file.
void BM_LargeFileRead(benchmark::State& state) {
    const SourceFile& file = large_file();
    for (auto _ : state)
        benchmark::DoNotOptimize(read_text_file(project().dir, file.relative));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(BM_LargeFileRead)->Unit(benchmark::kMicrosecond);

void BM_LargeFileParse(benchmark::State& state) {
    const SourceFile& file = large_file();
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_outline_spans(file.grammar, file.text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(BM_LargeFileParse)->Unit(benchmark::kMicrosecond);

// The parse alone, over every file of the tree: the MB/s of tree-sitter plus the walk.
void BM_ParseTree(benchmark::State& state) {
    for (auto _ : state)
        for (const SourceFile& file : tree().files)
            benchmark::DoNotOptimize(parse_outline_spans(file.grammar, file.text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree().bytes));
    state.counters["files"] = static_cast<double>(tree().files.size());
}
BENCHMARK(BM_ParseTree)->Unit(benchmark::kMillisecond)->Iterations(2);

long long stored_entries(const fs::path& db) {
    sqlite3* handle = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            handle, "SELECT count(*) FROM outlines",
            [](void* out, int, char** values, char**) {
                *static_cast<long long*>(out) = std::atoll(values[0]);
                return 0;
            },
            &count, nullptr);
    sqlite3_close(handle);
    return count;
}

// Outlining the whole tree twice through outline_file, with an empty cache at the start:
// the first pass misses and stores, the second should only hit. Misses are counted as the
// entries a pass added to cache.db.
void BM_OutlineTreeTwice(benchmark::State& state) {
    const fs::path db = fs::path(std::getenv("XDG_DATA_HOME")) / "Orvane/cache.db";
    double cold_s = 0, warm_s = 0, hits = 0, misses = 0, calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(db);
        state.ResumeTiming();
        for (int pass = 0; pass < 2; ++pass) {
            const long long before = std::max(0LL, stored_entries(db));
            const auto start = std::chrono::steady_clock::now();
            long long ok = 0;
            for (const SourceFile& file : tree().files)
                ok += outline_file(project(), file.relative).has_value();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const long long added = stored_entries(db) - before;
            (pass == 0 ? cold_s : warm_s) += seconds;
            misses += static_cast<double>(added);
            hits += static_cast<double>(ok - added);
            calls += static_cast<double>(ok);
        }
    }
    state.counters["cold_pass_s"] = cold_s / static_cast<double>(state.iterations());
    state.counters["warm_pass_s"] = warm_s / static_cast<double>(state.iterations());
    state.counters["hits"] = hits;
    state.counters["misses"] = misses;
    state.counters["hit_ratio"] = calls > 0 ? hits / calls : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * tree().bytes));
}
BENCHMARK(BM_OutlineTreeTwice)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Never the developer's profile: HOME and the data folder point into a temporary folder.
    const fs::path home =
        fs::temp_directory_path() / ("orvane-outline-bench-" + std::to_string(std::random_device()()));
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);

    benchmark::Initialize(&argc, argv);
    int status = 0;
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        status = 1;
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    if (!tree().root.empty())
        fs::remove_all(tree().root, ignored);
    return status;
}
