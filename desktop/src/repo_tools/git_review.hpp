// The review diff: the working tree's changes against a commit and the files that are new,
// computed on the desktop's Git runner so that nothing the repository configures runs: no
// filter program, external diff, text conversion, file-system monitor, hook or lazy fetch.
// `git_review` diffs against HEAD; a task's Git diff against the commit it started from.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"
#include "desktop/host/runtime.hpp"
#include "desktop/src/shell/children.hpp"

#include <asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::repo_tools {

inline constexpr std::string_view kBadBaseCommit = "Исходный коммит задачи недействителен";
inline constexpr std::string_view kNotRepositoryRoot = "Откройте корневую папку Git-репозитория";
inline constexpr std::string_view kConfigUnreadable = "Не удалось проверить настройки Git";
inline constexpr std::string_view kFilterNameUnsafe = "Имя фильтра Git мешает безопасно загрузить сравнение";
inline constexpr std::string_view kDiffFailed = "Git не смог сравнить файлы с последним коммитом";
inline constexpr std::string_view kUntrackedFailed = "Git не смог показать новые файлы";

struct GitReview {
    std::string diff;                    // Git's diff, control characters but tab and line feed removed
    std::vector<std::string> untracked;  // new files that are not ignored, project-relative, cleaned alike
};

// `root` must be the top folder of a working tree. `base`, when given, must be a full commit
// id (40 or 64 hex digits): it comes from a file the user can edit and becomes a Git argument,
// so anything else is refused before Git starts. Each of the four Git runs has its own
// listing limits; the first failure ends the review.
asio::awaitable<Result<GitReview>> git_diff_review(host::Runtime& runtime, shell::ChildRegistry& children,
                                                   std::filesystem::path root, std::optional<std::string> base);

constexpr auto json_shape(core::json::Of<GitReview>) {
    using core::json::field;
    return core::json::record<GitReview>("struct GitReview", field("diff", &GitReview::diff),
                                         field("untracked", &GitReview::untracked));
}

}  // namespace orvane::desktop::repo_tools
