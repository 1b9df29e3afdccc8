/*
 * Runs one agent task in the workspace and turns its outcome into output and an exit status.
 * Progress and cost go to the error stream and the result to standard output, so the result can be
 * piped on its own. In JSON mode both progress and the cost line are left out.
 */
#include "agent/agent.hpp"
#include "agent/job.hpp"
#include "api/api_key.hpp"
#include "cli/output.hpp"
#include "cli/printers.hpp"
#include "cli/subcommands.hpp"
#include "guard/terminal_text.hpp"
#include "workspace/project.hpp"

#include <atomic>

namespace orvane::cli {

void print_agent_event(bool quiet, const agent::AgentEvent& event) {
    if (quiet)
        return;
    // An event that is not a ThinkingEvent must be a ToolEvent: std::get throws on any other
    // alternative, so a new event kind needs its own branch here.
    if (const auto* thinking = std::get_if<agent::ThinkingEvent>(&event)) {
        (void)write_err("Шаг " + std::to_string(thinking->step) + " из " + std::to_string(thinking->max_steps) + "\n");
    } else {
        (void)write_err(guard::strip_control_chars(std::get<agent::ToolEvent>(event).label) + "\n");
    }
}

Result<void> run_agent_task(const Args& args, const command::Agent& task) {
    auto project = workspace::open_project(args.workspace);
    if (!project)
        return std::unexpected(project.error());
    const api::ApiAgent client = api::build_api_agent();
    auto key = api::load_api_key();
    if (!key)
        return std::unexpected(key.error());

    const agent::Job job{task.task, task.write ? agent::Mode::workspace_write : agent::Mode::read_only, task.verify};
    // Nothing sets this flag, so the command never asks the run to stop through it.
    const std::atomic<bool> never_stop{false};
    const agent::AgentApi api{client, key->view(), {args.profile, std::nullopt, args.role}};
    const bool json = args.output_format == OutputFormat::json;
    auto result = agent::run_agent(*project, job, never_stop, api,
                                   [json](const agent::AgentEvent& event) { print_agent_event(json, event); });
    if (!result)
        return std::unexpected(result.error());

    if (json) {
        auto document = agent_result_json(*result);
        if (!document)
            return std::unexpected(document.error());
        if (auto ok = print_json(*document); !ok)
            return ok;
    } else {
        if (auto ok = write_out(agent::agent_summary_text(*result) + "\n"); !ok)
            return ok;
        if (result->usage)
            (void)write_err("Расход: " + std::to_string(result->usage->charged_kopecks) + " коп.\n");
    }
    // Checked after printing, so a failed task still shows its result. A completed task whose
    // verification failed also exits with 1.
    if (result->status != agent::TaskStatus::completed || result->verification == agent::Verification::failed)
        return fail_exit(1);
    return {};
}

}  // namespace orvane::cli
