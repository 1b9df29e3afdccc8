/*
 * Turns a model's reply into one typed action and carries it out on the project. accept_reply
 * bounds and parses the text; execute_action then refuses a repeated reply, hands the action to
 * Executor through std::visit and appends the answer to the run state. That state links the steps:
 * a read stores the file's hash, a replace consumes it, and a successful edit clears the executed
 * replies and resets the verification outcome. Text from the project or the command passes through
 * redact_or_truncate before it enters an observation.
 */
#include "agent/action.hpp"

#include "agent/job.hpp"
#include "core/secret.hpp"
#include "core/utf8.hpp"
#include "guard/secret_guard.hpp"
#include "guard/terminal_text.hpp"
#include "workspace/edits.hpp"
#include "workspace/listing.hpp"
#include "workspace/project.hpp"
#include "workspace/project_path.hpp"

#include <algorithm>
#include <string>

namespace orvane::agent {

namespace {

inline constexpr std::string_view kDuplicate = "Выберите другой шаг: операция уже выполнялась с теми же аргументами";
inline constexpr std::string_view kListFailed = "Не удалось получить список файлов";
inline constexpr std::string_view kSearchFailed = "Проверьте запрос поиска и доступ к проекту";
inline constexpr std::string_view kReadFailed = "Не удалось прочитать файл в выбранном проекте";
inline constexpr std::string_view kReadOnly = "Этот запуск разрешает только чтение";
inline constexpr std::string_view kEditLimit = "Достигнут предел правок для одной задачи";
inline constexpr std::string_view kSameFragments = "Исходный и новый фрагменты совпадают";
inline constexpr std::string_view kReadFirst = "Сначала прочитайте этот файл. Между правками требуется новое чтение";
inline constexpr std::string_view kReplaceFailed =
    "Правка отклонена. Перечитайте файл и выберите точный уникальный фрагмент";
inline constexpr std::string_view kCreateFailed = "Не удалось создать файл. Проверьте папку и выберите свободное имя";
inline constexpr std::string_view kVerifiedTwice = "Проверочная команда уже выполнена дважды";
inline constexpr std::string_view kNoVerification = "Для этой задачи пользователь не предоставил проверочную команду";
inline constexpr std::string_view kSandboxFailed = "Не удалось запустить Linux-песочницу";
inline constexpr std::string_view kEmptySummary = "Добавьте итог задачи";
inline constexpr std::string_view kTooLarge = "Результат слишком велик. Уточните запрос или прочитайте меньше строк.";

// One path more than is kept, so receiving 65 shows that the list is incomplete.
inline constexpr std::size_t kListAsked = 65;
inline constexpr std::size_t kListKept = 64;
inline constexpr std::size_t kListedPathBytes = 200;
inline constexpr std::size_t kSearchLineBytes = 600;
// Counts the bytes of the item texts, not the quotes, commas and escapes of the written JSON;
// execute_action checks the written size separately.
inline constexpr std::size_t kItemsBudget = 4000;
inline constexpr std::size_t kSearchHitsTruncated = 150;
inline constexpr std::uint64_t kMaxReadLines = 100;
inline constexpr std::size_t kEchoedPathBytes = 500;
inline constexpr std::size_t kShownTextBytes = 4000;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Gives listings and search hits one path form: dir\a.txt is shown as dir/a.txt.
std::string with_forward_slashes(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Items shown one by one until their cut texts would pass the budget.
class ItemList {
public:
    // False when the item no longer fits; the list is then truncated.
    bool add(std::string item) {
        // The size is added even when the item is refused, so after one refusal a later, shorter
        // item cannot slip in behind the gap. A total of exactly 4000 still fits.
        total_ += item.size();
        if (total_ > kItemsBudget) {
            truncated_ = true;
            return false;
        }
        items_.push_back(std::move(item));
        return true;
    }
    void mark_truncated() { truncated_ = true; }
    // Moves the items out, so the list is spent afterwards; the && makes callers say so with
    // std::move.
    nlohmann::json observation() && { return {{"items", std::move(items_)}, {"truncated", truncated_}}; }

private:
    std::vector<std::string> items_;
    std::size_t total_ = 0;
    bool truncated_ = false;
};

// The lines `first` .. `first + count - 1` (from 1) of a text, joined by line feeds. A line
// ends at a line feed, a carriage return before it is dropped, and a final line feed does not
// begin another line.
std::string take_lines(std::string_view text, std::uint64_t first, std::uint64_t count) {
    std::string out;
    std::uint64_t number = 0;
    std::size_t pos = 0;
    // first - 1 + count is the number of the last wanted line: 149 and 5 give 153. The caller
    // passes a first of at least 1, because the subtraction is unsigned.
    while (pos < text.size() && number < first - 1 + count) {
        std::size_t end = text.find('\n', pos);
        // Taken before end moves back over a carriage return, so the scan resumes just after the
        // line feed.
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        // A last line without a line feed keeps its carriage return. The test end > pos stops an
        // empty line from looking at the byte before it, which does not exist at position 0.
        if (end == std::string_view::npos)
            end = text.size();
        else if (end > pos && text[end - 1] == '\r')
            --end;
        if (++number >= first) {
            if (number > first)
                out += '\n';
            out.append(text.substr(pos, end - pos));
        }
        pos = next;
    }
    return out;
}

// Visitor with one call operator per action, each returning the observation. It holds references,
// so the state and inputs must outlive the visit. Refusals decided before tool() report no event;
// failures after it have already been reported.
class Executor {
public:
    Executor(RunState& state, const RunInputs& inputs) : state_(state), in_(inputs) {}

    nlohmann::json operator()(const List&) {
        tool("Просмотр файлов");
        auto paths = workspace::list_project_files(in_.project, kListAsked);
        if (!paths)
            return error_observation(kListFailed);
        ItemList items;
        // The count limit and the byte budget each set the truncated flag on their own.
        if (paths->size() > kListKept) {
            paths->resize(kListKept);
            items.mark_truncated();
        }
        for (const auto& path : *paths)
            if (!items.add(redact_or_truncate(with_forward_slashes(path), kListedPathBytes)))
                break;
        return std::move(items).observation();
    }

    nlohmann::json operator()(const Search& search) {
        tool("Поиск по проекту");
        auto hits = workspace::search_project(in_.project, search.query);
        if (!hits)
            return error_observation(kSearchFailed);
        ItemList items;
        bool all_taken = true;
        for (const auto& hit : *hits) {
            // Path, number and text are joined before redaction, so a credential found in the text
            // hides the whole line, path included.
            std::string line = with_forward_slashes(hit.path) + ":" + std::to_string(hit.line) + ": " + hit.text;
            if (!items.add(redact_or_truncate(line, kSearchLineBytes))) {
                all_taken = false;
                break;
            }
        }
        // A loop that stopped early has already set the flag in add. This covers the other case:
        // every hit fitted, but 150 or more hits count as an incomplete search.
        if (all_taken && hits->size() >= kSearchHitsTruncated)
            items.mark_truncated();
        return std::move(items).observation();
    }

    nlohmann::json operator()(const Read& read) {
        tool("Чтение файла");
        auto file = workspace::read_draft_aware_file(in_.project, read.path);
        if (!file)
            return error_observation(kReadFailed);
        // Keyed by the path exactly as the model wrote it, so dir\a.txt and dir/a.txt are separate
        // entries. It is stored before the observation's size is checked, so a read whose answer
        // turns out too large still permits a replace.
        state_.reads[read.path] = file->hash;
        // Start 0 becomes 1; a count of 0 becomes 1 and 500 becomes 100.
        const std::uint64_t first = std::max<std::uint64_t>(read.start, 1);
        const std::uint64_t count = std::clamp<std::uint64_t>(read.lines, 1, kMaxReadLines);
        std::string shown = take_lines(file->text, first, count);
        nlohmann::json observation{{"path", redact_or_truncate(read.path, kEchoedPathBytes)},
                                   {"start", first},
                                   {"text", redact_or_truncate(shown, kShownTextBytes)}};
        // Both strings hold the raw content, even when the observation shows the redaction notice,
        // so they are wiped once the observation has its own text.
        core::wipe(shown);
        core::wipe(file->text);
        return observation;
    }

    nlohmann::json operator()(const Replace& replace) {
        if (auto refused = edit_refusal())
            return *refused;
        if (replace.old_text == replace.new_text)
            return error_observation(kSameFragments);
        auto read = state_.reads.find(replace.path);
        // The stored hash is passed on as the expected version, which ties the edit to the content
        // the model saw.
        if (read == state_.reads.end())
            return error_observation(kReadFirst);
        tool("Правка файла");
        auto done = replace_for_run(replace, read->second);
        if (!done)
            return error_observation(kReplaceFailed);
        // The hash describes the content before this edit, so the next replace needs a new read. A
        // failed replace returns earlier and keeps the entry, which lets the model try another
        // fragment at once.
        state_.reads.erase(read);
        // The project has changed, so a repeated list, search or read may now answer differently
        // and is allowed again.
        state_.executed.clear();
        return record_changed_file(state_.result, replace.path);
    }

    // Makes no entry in reads, so a new file must be read before a replace can work on it.
    nlohmann::json operator()(const Create& create) {
        if (auto refused = edit_refusal())
            return *refused;
        tool("Создание файла");
        auto done = workspace::create_project_file(in_.project, create.path, create.text);
        if (!done)
            return error_observation(kCreateFailed);
        state_.executed.clear();
        return record_changed_file(state_.result, create.path);
    }

    nlohmann::json operator()(const Verify&) {
        if (state_.verification_runs >= kMaxVerificationRuns)
            return error_observation(kVerifiedTwice);
        if (!in_.job.verification)
            return error_observation(kNoVerification);
        tool("Проверочная команда");
        auto run = run_sandboxed(*in_.job.verification);
        // Counted and marked failed before the result is looked at, so a sandbox that does not
        // start uses up one of the two runs. verification_observation raises the outcome to
        // passed.
        ++state_.verification_runs;
        state_.result.verification = Verification::failed;
        if (!run)
            return error_observation(kSandboxFailed);
        return verification_observation(state_.result, *run);
    }

    // The summary is not examined: a Done passed to execute_action gets this error whatever its
    // text.
    nlohmann::json operator()(const Done&) { return error_observation(kEmptySummary); }

private:
    void tool(std::string_view label) {
        if (in_.progress)
            in_.progress(ToolEvent{std::string(label)});
    }

    // An empty optional lets the edit go on. The count covers successful edits, so after six of
    // them the seventh attempt is refused.
    std::optional<nlohmann::json> edit_refusal() const {
        if (in_.job.mode == Mode::read_only)
            return std::optional(error_observation(kReadOnly));
        if (state_.result.edits >= kMaxEdits)
            return std::optional(error_observation(kEditLimit));
        return std::nullopt;
    }

    // The one place where a run's replacement reaches the project. A project that carries a
    // draft store (the desktop's review of an agent run) is never written: the change becomes
    // the path's draft. The undo record is of no use to a run; it wipes itself as it goes.
    Result<void> replace_for_run(const Replace& replace, std::string_view expected) {
        auto done =
            in_.project.drafts
                ? workspace::stage_replace(in_.project, replace.path, expected, replace.old_text, replace.new_text)
                : workspace::replace_in_file(in_.project, replace.path, expected, replace.old_text, replace.new_text);
        if (!done)
            return std::unexpected(std::move(done.error()));
        return {};
    }

    RunState& state_;
    const RunInputs& in_;
};

}  // namespace

Result<Action> read_action(std::string_view text) {
    // This reader serves just to look at the first value's kind; the full parse below starts again
    // from the beginning of the text.
    core::json::Reader in(text);
    auto kind = in.peek();
    if (!kind)
        return std::unexpected(std::move(kind.error()));
    // Only the object form is part of the protocol; the reader's positional form is not.
    if (*kind != core::json::Kind::object)
        return std::unexpected(in.invalid_type("internally tagged enum Action"));
    return core::json::read<Action>(text);
}

Result<AcceptedReply> accept_reply(const api::Answer& answer) {
    const std::string_view trimmed = core::trim_white_space(answer.text);
    // The size is measured after trimming, so surrounding white space does not count towards the
    // limit.
    if (answer.truncated || trimmed.size() > kMaxReplyBytes)
        return fail(std::string(kNotOneAction));
    auto action = read_action(trimmed);
    if (!action)
        return fail(std::string(kNotOneAction));
    return AcceptedReply{std::move(*action), std::string(trimmed)};
}

void execute_action(RunState& state, const RunInputs& inputs, const Action& action, std::string_view reply) {
    nlohmann::json observation;
    // emplace looks up and records in one step, before the action runs, so a failed action is also
    // refused when repeated word for word. Verify is tested first and is neither looked up nor
    // stored; it has its own run limit.
    if (!std::holds_alternative<Verify>(action) && !state.executed.emplace(reply).second) {
        observation = error_observation(kDuplicate);
    } else {
        observation = std::visit(Executor(state, inputs), action);
        std::string written;
        core::json::write_compact(written, observation);
        // Measured on the written JSON, where a quotation mark takes two bytes. Replacing the
        // observation undoes nothing the action did.
        if (written.size() > kMaxObservationBytes)
            observation = error_observation(kTooLarge);
    }
    state.observations.push_back(std::move(observation));
}

nlohmann::json record_changed_file(AgentResult& result, std::string_view path) {
    ++result.edits;
    // An earlier verification result described the project before this edit.
    result.verification = Verification::skipped;
    // Two edits through dir\a.txt and dir/a.txt give edits 2 but one entry in changed, in the
    // first spelling.
    const bool known = std::any_of(result.changed.begin(), result.changed.end(),
                                   [&](const std::string& seen) { return workspace::same_project_path(seen, path); });
    if (!known)
        result.changed.emplace_back(path);
    return {{"changed", redact_or_truncate(path, kEchoedPathBytes)}};
}

nlohmann::json verification_observation(AgentResult& result, const TerminalResult& run) {
    // The outcome is left alone otherwise, so the caller sets failed beforehand. A missing exit
    // code does not equal 0 and is written as null.
    if (run.exit_code == 0 && !run.timed_out)
        result.verification = Verification::passed;
    return {{"exit_code", run.exit_code ? nlohmann::json(*run.exit_code) : nlohmann::json(nullptr)},
            {"output", redact_or_truncate(run.output, kShownTextBytes)},
            {"timed_out", run.timed_out}};
}

std::string redact_or_truncate(std::string_view text, std::size_t limit) {
    // find_secret tests false when it finds a credential. It sees the whole text before any cut,
    // so a key beyond the limit still hides everything.
    if (!guard::find_secret(text))
        return std::string(kRedacted);
    std::string clean = guard::strip_control_chars(text);
    if (clean.size() <= limit)
        return clean;
    std::string cut(core::utf8_prefix_bytes(clean, limit));
    core::wipe(clean);
    // The marker comes on top of the limit, so a cut text can be longer than limit bytes.
    cut += kCutMarker;
    return cut;
}

nlohmann::json error_observation(std::string_view text) { return {{"error", text}}; }

}  // namespace orvane::agent
