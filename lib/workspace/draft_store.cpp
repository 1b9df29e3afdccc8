#include "workspace/draft_store.hpp"

#include "core/secret.hpp"

namespace orvane::workspace {

Draft::~Draft() {
    if (original)
        core::wipe(original->text);
    core::wipe(text);
}

Result<std::vector<std::string>> DraftStore::draft_paths(std::size_t limit) {
    std::vector<std::string> paths;
    auto done = with_map([&](DraftMap& drafts) -> Result<void> {
        for (auto it = drafts.begin(); it != drafts.end() && paths.size() < limit; ++it)
            paths.push_back(it->first);
        return {};
    });
    if (!done)
        return std::unexpected(std::move(done.error()));
    return paths;
}

Result<std::optional<std::string>> DraftStore::draft_text(std::string_view path) {
    std::optional<std::string> text;
    auto done = with_map([&](DraftMap& drafts) -> Result<void> {
        if (auto it = drafts.find(path); it != drafts.end())
            text = it->second.text;
        return {};
    });
    if (!done)
        return std::unexpected(std::move(done.error()));
    return text;
}

Result<void> DraftStore::add_new_file(std::string_view path, std::string_view text,
                                      const std::function<Result<void>()>& name_is_free) {
    return with_map([&](DraftMap& drafts) -> Result<void> {
        if (drafts.contains(path))
            return fail(std::string(kDraftExists));
        if (auto free = name_is_free(); !free)
            return free;
        drafts.emplace(std::string(path), Draft(std::nullopt, std::string(text)));
        return {};
    });
}

Result<void> DraftStore::stage(std::string_view path, const StageEdit& edit) {
    return with_map([&](DraftMap& drafts) -> Result<void> {
        auto it = drafts.find(path);
        auto staged = edit(it == drafts.end() ? nullptr : &it->second.text);
        if (!staged)
            return std::unexpected(std::move(staged.error()));
        if (it != drafts.end()) {
            core::wipe(it->second.text);
            it->second.text = std::move(staged->text);
        } else {
            drafts.emplace(std::string(path), Draft(std::move(staged->original), std::move(staged->text)));
        }
        return {};
    });
}

Result<DraftMap> DraftStore::take() {
    DraftMap taken;
    auto done = with_map([&](DraftMap& drafts) -> Result<void> {
        taken.swap(drafts);
        return {};
    });
    if (!done)
        return std::unexpected(std::move(done.error()));
    return taken;
}

}  // namespace orvane::workspace
