/*
 * Drives one agent task from the job check to the final result. Each step turns the job, the notes
 * and the observations in `RunState` into one message, sends it and reads the reply as an action.
 * Running that action updates the same state, which is how the next message learns what happened.
 * The result lives inside that state, starts out as limited, and is overwritten when the run
 * completes, stops or fails.
 */
#include "agent/agent.hpp"

#include "agent/action.hpp"
#include "core/json_writer.hpp"
#include "core/utf8.hpp"

#include <limits>

namespace orvane::agent {

namespace {

inline constexpr std::string_view kVerifyFirst = "Перед итогом вызови verify: проверка разрешена и ещё не выполнена.";

// The one user message of step `step`: compact JSON, keys in byte order.
std::string step_message(const Job& job, const RunState& state, const std::optional<std::string>& notes,
                         std::uint32_t step) {
    // `remaining` includes the step being asked for: 10 + 1 - 1 = 10 in the first message and 10 +
    // 1 - 10 = 1 in the last, so the model never sees 0.
    nlohmann::json message{
        {"mode", core::json::name_of(job.mode)},
        {"observations", state.observations},
        {"project_notes", notes ? nlohmann::json(*notes) : nlohmann::json(nullptr)},
        {"remaining", kMaxSteps + 1 - step},
        {"task", job.task},
        {"verification_enabled", job.verification.has_value()},
    };
    std::string text;
    core::json::write_compact(text, message);
    return text;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum overflows only when both operands have the same sign, so the sign of `b` alone tells
    // which limit was passed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::optional<std::int64_t> add_counts(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    if (a && b)
        return saturating_add(*a, *b);
    // With both counts missing this returns an empty value, so an unknown count stays unknown
    // instead of turning into 0.
    return a ? a : b;
}

// Loads the notes: none without the file, the shown form of its text otherwise.
Result<std::optional<std::string>> project_notes(const workspace::ProjectRoot& project) {
    auto file = read_agents_file(project);
    if (!file)
        return fail(std::string(kNotesUnreadable));
    if (!*file)
        return std::optional<std::string>();
    return std::optional(redact_or_truncate((*file)->text, kMaxNotesBytes));
}

}  // namespace

void merge_usage(std::optional<api::Usage>& total, const api::Usage& answer) {
    if (!total) {
        total = answer;
        return;
    }
    total->tokens_in = add_counts(total->tokens_in, answer.tokens_in);
    total->tokens_out = add_counts(total->tokens_out, answer.tokens_out);
    total->charged_kopecks = saturating_add(total->charged_kopecks, answer.charged_kopecks);
    total->balance_kopecks = answer.balance_kopecks;
}

Result<AgentResult> run_agent(const workspace::ProjectRoot& project, const Job& job, const std::atomic<bool>& stop,
                              const AgentApi& api, const ProgressSink& progress) {
    if (auto accepted = check_job(job); !accepted)
        return std::unexpected(std::move(accepted.error()));
    auto notes = project_notes(project);
    if (!notes)
        return std::unexpected(std::move(notes.error()));

    RunState state;
    AgentResult& result = state.result;
    result.status = TaskStatus::limited;
    result.summary = kStepLimitReached;
    const RunInputs inputs{project, job, progress};

    // Moves the result out of `state`, so every call must be returned at once. The steps and usage
    // gathered so far go with it.
    auto stopped = [&] {
        result.status = TaskStatus::stopped;
        result.summary = kStoppedByUser;
        return std::move(result);
    };

    for (std::uint32_t step = 1; step <= kMaxSteps; ++step) {
        const bool last = step == kMaxSteps;
        if (stop)
            return stopped();
        const std::string message = step_message(job, state, *notes, step);
        if (progress)
            progress(ThinkingEvent{step, kMaxSteps});
        if (stop)
            return stopped();

        auto answer = api::request_agent_step(api.client, api.key, message, api.options);
        if (!answer) {
            // A request that fails while the flag is up ends the run as stopped, not as failed.
            if (stop)
                return stopped();
            result.status = TaskStatus::failed;
            result.summary = std::string(kStepFailedPrefix) + answer.error().text;
            return std::move(result);
        }
        ++result.steps;
        // Usage is added before the stop check and before the reply is judged, so a refused or
        // stopped answer still shows its cost.
        merge_usage(result.usage, answer->usage);
        if (stop)
            return stopped();

        auto reply = accept_reply(*answer);
        if (!reply) {
            state.observations.push_back(error_observation(reply.error().text));
            if (last)
                break;
            continue;
        }
        if (const auto* done = std::get_if<Done>(&reply->action)) {
            if (job.verification && result.verification == Verification::skipped) {
                // A verification is allowed and none ran since the last edit.
                state.observations.push_back(error_observation(kVerifyFirst));
                if (last)
                    break;
                continue;
            }
            // The blank check looks at the redacted text. A blank summary does not finish the run:
            // before the last step it falls through to `execute_action`, which leaves an error
            // observation for the model.
            std::string summary = redact_or_truncate(done->summary, kMaxSummaryBytes);
            if (!core::trim_white_space(summary).empty()) {
                result.status = TaskStatus::completed;
                result.summary = std::move(summary);
                return std::move(result);
            }
            if (last)
                break;
        } else if (last) {
            break;  // the tenth reply only counts when it completes the run
        }
        execute_action(state, inputs, reply->action, reply->text);
    }
    // Reached only by a break in the last step, with the limited status and summary still as set
    // before the loop.
    return std::move(result);
}

}  // namespace orvane::agent
