#include "agent/job.hpp"

#include "workspace/project.hpp"

#include <cerrno>

namespace orvane::agent {

Result<std::optional<workspace::FileText>> read_agents_file(const workspace::ProjectRoot& project) {
    auto file = workspace::read_draft_aware_file(project, "AGENTS.md");
    if (file)
        return std::optional(std::move(*file));
    // Only "no entry of that name" means the project has no notes; a link, a folder or an
    // unreadable file of that name is an error.
    if (file.error().os_code == ENOENT)
        return std::optional<workspace::FileText>();
    return std::unexpected(std::move(file.error()));
}

}  // namespace orvane::agent
