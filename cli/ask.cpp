/*
 * Builds a prompt with its attached files, sends it and prints the answer. The one-shot ask joins
 * these steps: prompt_with_files makes the text, ask_and_print sends it through route_answer, and
 * a failure at any step ends the command with that error.
 */
#include "cli/ask.hpp"

#include "api/chat.hpp"
#include "cli/output.hpp"
#include "daemon/ask.hpp"
#include "workspace/project.hpp"

namespace orvane::cli {

Result<api::Answer> route_answer(const api::ApiAgent& agent, std::span<const api::Message> messages, api::Role role,
                                 const std::optional<std::string>& profile, const FragmentSink& fragments) {
    return daemon::request_answer(agent, messages, role, profile, fragments);
}

Result<api::Answer> ask_and_print(const api::ApiAgent& agent, std::span<const api::Message> messages, api::Role role,
                                  const std::optional<std::string>& profile, OutputFormat format) {
    const bool text = format == OutputFormat::text;
    // For JSON the pieces are dropped here, because the whole answer is printed once it is
    // complete. For text, a failed write is returned as the sink's error.
    auto answer = route_answer(agent, messages, role, profile, [text](std::string_view fragment) -> Result<void> {
        if (!text)
            return {};
        return write_out(fragment);
    });
    // Text pieces printed before a failure stay on the output, without the final line feed.
    if (!answer)
        return answer;
    if (text) {
        if (auto ok = write_out("\n"); !ok)
            return std::unexpected(ok.error());
        return answer;
    }
    std::string json;
    api::write_answer(json, *answer);
    if (auto ok = print_json(json); !ok)
        return std::unexpected(ok.error());
    return answer;
}

Result<std::string> prompt_with_files(const std::string& prompt, const std::string& workspace,
                                      std::span<const std::string> files) {
    // Checked before the project is opened: eight files pass, nine are refused.
    if (files.size() > kMaxAttachedFiles)
        return fail("Можно приложить не более восьми файлов за запрос");
    std::string text = prompt;
    // A prompt without files never opens the project, so the workspace path is not checked here.
    if (files.empty())
        return text;
    auto project = workspace::open_project(workspace);
    if (!project)
        return std::unexpected(project.error());
    // One unreadable file fails the whole prompt. Files keep the given order, and a path given
    // twice is attached twice.
    for (const auto& path : files) {
        auto file = workspace::read_project_file(*project, path);
        if (!file)
            return std::unexpected(file.error());
        // For example, the prompt "Hi" with a.txt holding "x" becomes "Hi", an empty line, "Файл
        // a.txt" and "x".
        text += "\n\nФайл ";
        text += path;
        text += '\n';
        text += file->text;
    }
    return text;
}

Result<void> run_one_shot_ask(const Args& args) {
    // The prompt is dereferenced unchecked, so the caller must have set it.
    auto text = prompt_with_files(*args.prompt, args.workspace, args.file);
    if (!text)
        return std::unexpected(text.error());
    const api::ApiAgent agent = api::build_api_agent();
    const api::Message message = api::user_message(std::move(*text));
    auto answer = ask_and_print(agent, std::span(&message, 1), args.role, args.profile, args.output_format);
    if (!answer)
        return std::unexpected(answer.error());
    return {};
}

}  // namespace orvane::cli
