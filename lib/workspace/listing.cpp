#include "workspace/listing.hpp"

#include "core/utf8.hpp"
#include "platform/cpu.hpp"
#include "workspace/project_path.hpp"
#include "workspace/walker.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orvane::workspace {
namespace {

// Walked paths that a project-relative path cannot name (a "\" reads as a separator there)
// or that are not text are passed over, like paths the filter refuses.
bool listable(std::string_view path) {
    return path.find('\\') == std::string_view::npos && core::is_valid_utf8(path) &&
           check_project_path(path).has_value();
}

// Scans text for lines holding the query, appending at most `room` hits.
void scan_lines(std::string_view path, std::string_view text, std::string_view query, std::size_t room,
                std::vector<SearchHit>& hits) {
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size() && room > 0) {
        auto end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = text.size();
        ++number;
        std::string_view line = text.substr(start, end - start);
        if (!last && line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.size() >= query.size() && ::memmem(line.data(), line.size(), query.data(), query.size()) != nullptr) {
            hits.push_back({std::string(path), number, std::string(core::utf8_prefix_chars(line, kHitTextChars))});
            --room;
        }
        start = end + 1;
    }
}

// One file's hits, or none when it cannot be read as text. `buffer` is reused between files.
std::vector<SearchHit> search_file(const ProjectRoot& project, const std::string& path, std::string_view query,
                                   std::string& buffer) {
    std::vector<SearchHit> hits;
    if (project.drafts) {
        auto file = read_draft_aware_file(project, path);
        if (file)
            scan_lines(path, file->text, query, kMaxSearchHits, hits);
        return hits;
    }
    if (!check_project_path(path) || !read_walked_file_bytes(project.dir, path, buffer))
        return hits;
    // Only a file that holds the query anywhere needs the text checks: any other file gives
    // no hits whether or not it would pass them.
    if (::memmem(buffer.data(), buffer.size(), query.data(), query.size()) == nullptr)
        return hits;
    if (!check_file_text(buffer))
        return hits;
    scan_lines(path, buffer, query, kMaxSearchHits, hits);
    return hits;
}

// Calls `on_path` with each listed path in listing order until it answers false: the
// drafts' paths first, then the walked files that are not drafts.
Result<void> for_each_listed_path(const ProjectRoot& project, std::size_t limit,
                                  const std::function<bool(std::string)>& on_path) {
    limit = std::clamp<std::size_t>(limit, 1, kMaxListing);
    std::vector<std::string> drafts;
    if (project.drafts) {
        auto listed = project.drafts->draft_paths(limit);
        if (!listed)
            return std::unexpected(listed.error());
        drafts = std::move(*listed);
        drafts.resize(std::min(drafts.size(), limit));
        for (const std::string& draft : drafts)
            if (!on_path(draft))
                return {};
        if (drafts.size() == limit)
            return {};
    }
    std::size_t listed = drafts.size();
    std::size_t items = 0;
    bool more = true;
    return walk_project(project, [&](const WalkItem& item) {
        ++items;
        if (item.kind == platform::EntryKind::file && listable(item.path) &&
            std::none_of(drafts.begin(), drafts.end(),
                         [&](const std::string& draft) { return same_project_path(draft, item.path); })) {
            more = on_path(std::string(item.path));
            ++listed;
        }
        return more && listed < limit && items < kMaxWalkItems;
    });
}

// The walk runs on a thread of its own and publishes the listed paths as it goes; workers
// (at most one per usable processor, and no more than there are runs, so a small project
// starts one or two) search them in runs of kRun consecutive files as soon as a run is
// complete, at most kWindow runs ahead of the run whose hits are taken next; the
// caller takes the hits strictly in listing order. Memory stays bounded, the answer is the
// sequential one, and walking overlaps reading. Once the hits are complete the workers
// stop, but the walk still ends as the listing would: its error is the search's error.
class ParallelSearch {
public:
    ParallelSearch(const ProjectRoot& project, std::string_view query)
        : project_(project), query_(query), runs_(std::make_unique<Run[]>(kRuns)), results_(kRuns) {}

    Result<std::vector<SearchHit>> run() {
        max_workers_ = std::clamp(platform::usable_cpus(), 1u, kMaxWorkers);
        std::vector<std::jthread> threads;
        threads.reserve(max_workers_ + 1);
        threads.emplace_back([this] { walk(); });
        std::vector<SearchHit> hits;
        for (std::size_t taken = 0; hits.size() < kMaxSearchHits;) {
            std::unique_lock lock(mutex_);
            done_cv_.wait(lock, [&] { return all_taken(taken) || results_[taken].has_value() || wants_worker(); });
            if (all_taken(taken))
                break;
            if (wants_worker()) {
                ++started_;
                lock.unlock();
                threads.emplace_back([this] { work(); });
                continue;
            }
            std::vector<SearchHit> run_hits = std::move(*results_[taken]);
            results_[taken].reset();
            taken_ = ++taken;
            lock.unlock();
            work_cv_.notify_all();
            for (auto& hit : run_hits) {
                if (hits.size() == kMaxSearchHits)
                    break;
                hits.push_back(std::move(hit));
            }
        }
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_cv_.notify_all();
        threads.clear();  // joins the walk and the workers
        if (!walked_)
            return std::unexpected(walked_.error());
        return hits;
    }

private:
    static constexpr unsigned kMaxWorkers = 16;
    static constexpr std::size_t kRun = 32;
    static constexpr std::size_t kWindow = 16;
    static constexpr std::size_t kRuns = (kMaxListing + kRun - 1) / kRun;
    using Run = std::unique_ptr<std::string[]>;  // kRun paths, allocated as the walk reaches them

    void walk() {
        walked_ = for_each_listed_path(project_, kMaxListing, [&](std::string path) {
            Run fresh = published_ % kRun == 0 ? std::make_unique<std::string[]>(kRun) : nullptr;
            std::lock_guard lock(mutex_);
            if (fresh)
                runs_[published_ / kRun] = std::move(fresh);
            runs_[published_ / kRun][published_ % kRun] = std::move(path);
            if (++published_ % kRun == 0) {
                work_cv_.notify_all();
                done_cv_.notify_all();
            }
            return true;
        });
        {
            std::lock_guard lock(mutex_);
            walk_done_ = true;
        }
        work_cv_.notify_all();
        done_cv_.notify_all();
    }

    // Under the lock: runs that exist so far, counting a partial last run once the walk ended.
    std::size_t ready_runs() const { return walk_done_ ? (published_ + kRun - 1) / kRun : published_ / kRun; }
    bool all_taken(std::size_t taken) const { return walk_done_ && taken >= ready_runs(); }
    // Under the lock: a run exists that no started worker could be taking yet.
    bool wants_worker() const { return started_ < max_workers_ && started_ < ready_runs(); }

    void work() {
        std::string buffer;
        buffer.reserve(kReadCap);
        while (true) {
            std::size_t index, end;
            {
                std::unique_lock lock(mutex_);
                work_cv_.wait(lock, [&] {
                    return stop_ || all_taken(next_) || (next_ < ready_runs() && next_ < taken_ + kWindow);
                });
                if (stop_ || all_taken(next_))
                    return;
                index = next_++;
                end = std::min(published_, (index + 1) * kRun);
            }
            std::vector<SearchHit> hits;
            for (std::size_t i = index * kRun; i < end && hits.size() < kMaxSearchHits; ++i) {
                auto file_hits = search_file(project_, runs_[i / kRun][i % kRun], query_, buffer);
                for (auto& hit : file_hits)
                    hits.push_back(std::move(hit));
            }
            {
                std::lock_guard lock(mutex_);
                results_[index] = std::move(hits);
            }
            done_cv_.notify_one();
        }
    }

    const ProjectRoot& project_;
    std::string_view query_;
    std::unique_ptr<Run[]> runs_;  // each path written once by the walk, before publishing
    std::mutex mutex_;
    std::condition_variable work_cv_, done_cv_;
    std::vector<std::optional<std::vector<SearchHit>>> results_;
    std::size_t published_ = 0;  // paths the walk has listed
    bool walk_done_ = false;
    Result<void> walked_;    // the walk's outcome, read after joining it
    std::size_t next_ = 0;   // the next run a worker takes
    std::size_t taken_ = 0;  // runs whose hits the caller has taken
    unsigned max_workers_ = 1;
    unsigned started_ = 0;  // workers started so far
    bool stop_ = false;
};

}  // namespace

Result<std::vector<std::string>> list_project_files(const ProjectRoot& project, std::size_t limit) {
    std::vector<std::string> paths;
    auto walked = for_each_listed_path(project, limit, [&](std::string path) {
        paths.push_back(std::move(path));
        return true;
    });
    if (!walked)
        return std::unexpected(walked.error());
    return paths;
}

Result<std::vector<SearchHit>> search_project(const ProjectRoot& project, std::string_view query) {
    if (query.size() > kMaxQueryBytes || core::trim_white_space(query).empty())
        return fail(std::string(kBadQuery));
    return ParallelSearch(project, query).run();
}

}  // namespace orvane::workspace
