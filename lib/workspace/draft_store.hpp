// The desktop's edit drafts, as the project file layer sees them. In the desktop program an
// agent run works on a copy of the project that carries a draft store: its replaces and
// creates become drafts that the user reviews instead of writes, and reads, listing and
// search see the drafts as if they were on disk. Paths are project-relative and compared
// name by name (a/b and a\b are one key; the first spelling stored is kept).
//
// The store's lock is its owner's: an implementation supplies `with_map`, which runs a body
// on the map under that lock, and answers kDraftsBusy once a failed holder left it broken.
// Every operation below holds the lock for its whole look-up, check and change, so two
// edits of one path cannot interleave, and a failed operation leaves the map as it was.
#pragma once
#include "core/result.hpp"
#include "workspace/file_text.hpp"
#include "workspace/project_path.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::workspace {

inline constexpr std::string_view kDraftsBusy = "Черновики заняты";
inline constexpr std::string_view kDraftExists = "Такой черновик уже существует";
inline constexpr std::string_view kFileExists = "Файл уже существует";

// One drafted file. It holds project text, which is wiped when the draft goes.
struct Draft {
    // The file on disk when the first draft of its path was made; none for a new file.
    std::optional<FileText> original;
    std::string text;  // the proposed whole text

    Draft() = default;
    Draft(std::optional<FileText> original, std::string text) : original(std::move(original)), text(std::move(text)) {}
    Draft(Draft&&) noexcept = default;
    Draft& operator=(Draft&&) noexcept = default;
    Draft(const Draft&) = default;
    Draft& operator=(const Draft&) = default;
    ~Draft();
};

using DraftMap = std::map<std::string, Draft, ProjectPathLess>;

// What a staged replace gives the store: the new whole text, and the disk text it started
// from when the path had no draft yet (it becomes the new draft's `original`).
struct StagedText {
    std::optional<FileText> original;
    std::string text;
};

class DraftStore {
public:
    virtual ~DraftStore() = default;

    // The paths of the drafts in the store's order, at most `limit` of them.
    Result<std::vector<std::string>> draft_paths(std::size_t limit);

    // The proposed text of the draft for `path`, or nothing when there is none.
    Result<std::optional<std::string>> draft_text(std::string_view path);

    // Fails with kDraftExists when a draft for `path` exists, else runs `name_is_free`
    // (which checks the disk) and, when that succeeds, records a draft for a new file.
    Result<void> add_new_file(std::string_view path, std::string_view text,
                              const std::function<Result<void>()>& name_is_free);

    // `edit` gets the path's draft text (null when it has none) and answers the new text;
    // that becomes the path's draft, an existing one keeping its `original`. An `edit` that
    // fails changes nothing.
    using StageEdit = std::function<Result<StagedText>(const std::string* draft)>;
    Result<void> stage(std::string_view path, const StageEdit& edit);

    // Moves every draft out, leaving the store empty.
    Result<DraftMap> take();

protected:
    virtual Result<void> with_map(const std::function<Result<void>(DraftMap&)>& body) = 0;
};

}  // namespace orvane::workspace
