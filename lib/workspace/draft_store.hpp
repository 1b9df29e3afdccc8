// What the project file layer needs of the desktop's edit drafts. In the desktop program an
// agent run works on a copy of the project that carries a draft store: its edits become
// drafts that the user reviews instead of writes, and listing and search see the drafts as
// if they were on disk. The store itself (its layout, review, accept and reject) lives with
// the desktop; this is only the seam. Paths are project-relative and compared name by name
// (a/b and a\b are one key). A store whose lock a failed holder left broken answers
// kDraftsBusy from every operation.
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::workspace {

inline constexpr std::string_view kDraftsBusy = "Черновики заняты";
inline constexpr std::string_view kDraftExists = "Такой черновик уже существует";
inline constexpr std::string_view kFileExists = "Файл уже существует";

class DraftStore {
public:
    virtual ~DraftStore() = default;

    // The paths of the drafts in the store's order, at most `limit` of them.
    virtual Result<std::vector<std::string>> draft_paths(std::size_t limit) = 0;

    // The proposed text of the draft for `path`, or nothing when there is none.
    virtual Result<std::optional<std::string>> draft_text(std::string_view path) = 0;

    // Under the store's lock: fails with kDraftExists when a draft for `path` exists, else
    // runs `name_is_free` (which checks the disk) and, when that succeeds, records a draft
    // for a new file (no earlier version) whose proposed text is `text`.
    virtual Result<void> add_new_file(std::string_view path, std::string_view text,
                                      const std::function<Result<void>()>& name_is_free) = 0;
};

}  // namespace orvane::workspace
