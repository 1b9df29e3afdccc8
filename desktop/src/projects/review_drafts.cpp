#include "desktop/src/projects/review_drafts.hpp"

#include "desktop/src/shell/slot.hpp"

#include <memory>

namespace orvane::desktop::projects {
namespace {

// The map in a slot of its own: a holder that fails while it holds the lock leaves the store
// broken, and every later use answers "Черновики заняты".
class ReviewDrafts : public workspace::DraftStore {
protected:
    Result<void> with_map(const std::function<Result<void>(workspace::DraftMap&)>& body) override {
        auto held = map_.lock();
        if (!held)
            return std::unexpected(std::move(held.error()));
        return body(**held);
    }

private:
    shell::Slot<workspace::DraftMap> map_{workspace::kDraftsBusy};
};

}  // namespace

Result<workspace::ProjectRoot> attach_draft_store(const workspace::ProjectRoot& project) {
    return project.with_drafts(std::make_shared<ReviewDrafts>());
}

Result<workspace::DraftMap> take_drafts(const workspace::ProjectRoot& project) {
    if (!project.drafts)
        return workspace::DraftMap{};
    return project.drafts->take();
}

}  // namespace orvane::desktop::projects
