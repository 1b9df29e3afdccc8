#include "desktop/src/shell/records.hpp"

#include "core/utf8.hpp"

namespace orvane::desktop::shell {

Result<std::string> path_text(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (!core::is_valid_utf8(text)) return fail(std::string(kPathNotUtf8));
    return text;
}

namespace {

Result<void> append_path(std::string& out, const std::filesystem::path& path) {
    auto text = path_text(path);
    if (!text) return std::unexpected(text.error());
    core::json::write_string(out, *text);
    return {};
}

Result<void> append_worktree(std::string& out, const workspace::WorktreeInfo& worktree) {
    out += R"({"path":)";
    if (auto r = append_path(out, worktree.path); !r) return r;
    out += R"(,"branch":)";
    core::json::write(out, worktree.branch);
    out += '}';
    return {};
}

}  // namespace

Result<std::string> write_worktree(const workspace::WorktreeInfo& worktree) {
    std::string out;
    if (auto r = append_worktree(out, worktree); !r) return std::unexpected(r.error());
    return out;
}

Result<std::string> write_worktrees(const std::vector<workspace::WorktreeInfo>& worktrees) {
    std::string out = "[";
    for (const auto& worktree : worktrees) {
        if (out.size() > 1) out += ',';
        if (auto r = append_worktree(out, worktree); !r) return std::unexpected(r.error());
    }
    return out + "]";
}

Result<std::string> write_task_snapshot(const TaskSnapshot& task) {
    using core::json::write;
    std::string out = R"({"id":)";
    write(out, task.id);
    out += R"(,"project":)";
    if (auto r = append_path(out, task.project); !r) return std::unexpected(r.error());
    out += R"(,"mode":)";
    write(out, task.mode);
    out += R"(,"base":)";
    write(out, task.base);
    out += R"(,"status":)";
    write(out, task.status);
    for (auto [key, value] : {std::pair{"steps", task.steps}, std::pair{"pending", task.pending},
                              std::pair{"accepted", task.accepted}, std::pair{"rejected", task.rejected}}) {
        out += ",\"";
        out += key;
        out += "\":";
        write(out, value);
    }
    out += R"(,"verification":)";
    write(out, task.verification);
    out += R"(,"files":[)";
    for (std::size_t i = 0; i < task.files.size(); ++i) {
        if (i) out += ',';
        if (auto r = append_path(out, task.files[i]); !r) return std::unexpected(r.error());
    }
    out += R"(],"restored":)";
    write(out, task.restored);
    out += R"(,"metadata_saved":)";
    write(out, task.metadata_saved);
    out += '}';
    return out;
}

}  // namespace orvane::desktop::shell
