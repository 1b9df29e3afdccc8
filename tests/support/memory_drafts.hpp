// A draft store for library tests: the map under a plain mutex, and a switch that makes
// the lock read as broken, as the desktop's store does after a failed holder.
#pragma once
#include "workspace/draft_store.hpp"

#include <mutex>

namespace orvane::test {

class MemoryDrafts : public workspace::DraftStore {
public:
    // The drafts as they stand, for checks.
    workspace::DraftMap drafts() {
        std::lock_guard hold(mutex_);
        return map_;
    }
    void set_broken(bool broken = true) {
        std::lock_guard hold(mutex_);
        broken_ = broken;
    }

protected:
    Result<void> with_map(const std::function<Result<void>(workspace::DraftMap&)>& body) override {
        std::lock_guard hold(mutex_);
        if (broken_)
            return fail(std::string(workspace::kDraftsBusy));
        return body(map_);
    }

private:
    std::mutex mutex_;
    workspace::DraftMap map_;
    bool broken_ = false;
};

}  // namespace orvane::test
