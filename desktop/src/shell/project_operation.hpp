// The kind of work that holds the project: at most one runs at a time, and while one runs
// nothing else may change the project. Kept in `Local::operation`.
#pragma once
#include <atomic>
#include <memory>
#include <variant>

namespace orvane::desktop::projects {

// The agent's cancel flag, shared by the slot and the running agent loop.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct AgentOperation {
    CancelFlag cancel;
};
struct TerminalOperation {};
struct GitOperation {};
struct DependenciesOperation {};

using ProjectOperation = std::variant<AgentOperation, TerminalOperation, GitOperation, DependenciesOperation>;

}  // namespace orvane::desktop::projects
