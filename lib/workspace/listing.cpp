#include "workspace/listing.hpp"

#include "core/utf8.hpp"
#include "workspace/project_path.hpp"
#include "workspace/walker.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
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
void scan_lines(std::string_view path, std::string_view text, std::string_view query,
                std::size_t room, std::vector<SearchHit>& hits) {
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
        if (line.size() >= query.size() &&
            ::memmem(line.data(), line.size(), query.data(), query.size()) != nullptr) {
            hits.push_back({std::string(path), number,
                            std::string(core::utf8_prefix_chars(line, kHitTextChars))});
            --room;
        }
        start = end + 1;
    }
}

// One file's hits, or none when it cannot be read as text. `buffer` is reused between files.
std::vector<SearchHit> search_file(const ProjectRoot& project, const std::string& path,
                                   std::string_view query, std::string& buffer) {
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

// Files are searched by a few workers in runs of kRun consecutive files, at most kWindow
// runs ahead of the run whose hits are taken next, and the hits are taken strictly in
// listing order: memory stays bounded, the answer is the sequential one, and the threads
// meet once per run rather than once per file.
class ParallelSearch {
public:
    ParallelSearch(const ProjectRoot& project, const std::vector<std::string>& paths,
                   std::string_view query)
        : project_(project), paths_(paths), query_(query),
          runs_((paths.size() + kRun - 1) / kRun), results_(runs_) {}

    std::vector<SearchHit> run() {
        const unsigned workers = std::clamp<unsigned>(
            std::min<std::size_t>(std::thread::hardware_concurrency(), runs_), 1u, kMaxWorkers);
        std::vector<std::jthread> threads;
        for (unsigned i = 0; i < workers; ++i)
            threads.emplace_back([this] { work(); });
        std::vector<SearchHit> hits;
        for (std::size_t taken = 0; taken < runs_ && hits.size() < kMaxSearchHits; ++taken) {
            std::unique_lock lock(mutex_);
            done_cv_.wait(lock, [&] { return results_[taken].has_value(); });
            std::vector<SearchHit> run_hits = std::move(*results_[taken]);
            results_[taken].reset();
            taken_ = taken + 1;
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
        return hits;
    }

private:
    static constexpr unsigned kMaxWorkers = 4;
    static constexpr std::size_t kRun = 32;
    static constexpr std::size_t kWindow = 8;

    void work() {
        std::string buffer;
        buffer.reserve(kReadCap);
        while (true) {
            std::size_t index;
            {
                std::unique_lock lock(mutex_);
                work_cv_.wait(lock, [&] { return stop_ || next_ >= runs_ || next_ < taken_ + kWindow; });
                if (stop_ || next_ >= runs_)
                    return;
                index = next_++;
            }
            std::vector<SearchHit> hits;
            const std::size_t end = std::min(paths_.size(), (index + 1) * kRun);
            for (std::size_t i = index * kRun; i < end && hits.size() < kMaxSearchHits; ++i) {
                auto file_hits = search_file(project_, paths_[i], query_, buffer);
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
    const std::vector<std::string>& paths_;
    std::string_view query_;
    const std::size_t runs_;
    std::mutex mutex_;
    std::condition_variable work_cv_, done_cv_;
    std::vector<std::optional<std::vector<SearchHit>>> results_;
    std::size_t next_ = 0;   // the next run a worker takes
    std::size_t taken_ = 0;  // runs whose hits the caller has taken
    bool stop_ = false;
};

}  // namespace

Result<std::vector<std::string>> list_project_files(const ProjectRoot& project, std::size_t limit) {
    limit = std::clamp<std::size_t>(limit, 1, kMaxListing);
    std::vector<std::string> paths;
    if (project.drafts) {
        auto drafts = project.drafts->draft_paths(limit);
        if (!drafts)
            return std::unexpected(drafts.error());
        paths = std::move(*drafts);
        if (paths.size() >= limit) {
            paths.resize(limit);
            return paths;
        }
    }
    const std::size_t drafted = paths.size();
    std::size_t items = 0;
    auto walked = walk_project(project, [&](const WalkItem& item) {
        ++items;
        if (item.kind == platform::EntryKind::file && listable(item.path) &&
            std::none_of(paths.begin(), paths.begin() + drafted,
                         [&](const std::string& draft) { return same_project_path(draft, item.path); }))
            paths.emplace_back(item.path);
        return paths.size() < limit && items < kMaxWalkItems;
    });
    if (!walked)
        return std::unexpected(walked.error());
    return paths;
}

Result<std::vector<SearchHit>> search_project(const ProjectRoot& project, std::string_view query) {
    if (query.size() > kMaxQueryBytes || core::trim_white_space(query).empty())
        return fail(std::string(kBadQuery));
    auto paths = list_project_files(project, kMaxListing);
    if (!paths)
        return std::unexpected(paths.error());
    return ParallelSearch(project, *paths, query).run();
}

}  // namespace orvane::workspace
