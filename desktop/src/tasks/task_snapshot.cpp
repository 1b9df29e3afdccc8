/*
 * Builds the JSON text of a task snapshot by appending keys and values to a single string. Paths
 * go through append_path, which can fail; the first failure drops the partial text and becomes the
 * result.
 */
#include "desktop/src/tasks/task_snapshot.hpp"

#include "core/json.hpp"
#include "desktop/src/commands/path_text.hpp"

namespace orvane::desktop::tasks {

Result<std::string> write_task_snapshot(const TaskSnapshot& task) {
    using commands::append_path;
    using core::json::write;
    std::string out = R"({"id":)";
    write(out, task.id);
    out += R"(,"project":)";
    if (auto r = append_path(out, task.project); !r)
        return std::unexpected(r.error());
    out += R"(,"mode":)";
    write(out, task.mode);
    out += R"(,"base":)";
    write(out, task.base);
    out += R"(,"status":)";
    write(out, task.status);
    // The counters share a type, so one loop writes them; the order of this list is the order of
    // the keys.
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
        // A comma precedes each file but the first, so an empty list comes out as [].
        if (i)
            out += ',';
        if (auto r = append_path(out, task.files[i]); !r)
            return std::unexpected(r.error());
    }
    out += R"(],"restored":)";
    write(out, task.restored);
    out += R"(,"metadata_saved":)";
    write(out, task.metadata_saved);
    out += '}';
    return out;
}

}  // namespace orvane::desktop::tasks
