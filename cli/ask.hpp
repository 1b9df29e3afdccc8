// Chat from the command line: the one-shot ask (`-p`, with attached project files) and the
// printing of one answer, which the interactive session shares.
#pragma once
#include "api/api_client.hpp"
#include "api/records.hpp"
#include "cli/command_line.hpp"
#include "core/result.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::cli {

inline constexpr std::size_t kMaxAttachedFiles = 8;

// One chat request, directly or through the user's daemon (daemon/ask.hpp); `fragments`
// gets the answer's cleaned text pieces as they arrive, and its error ends the request.
using FragmentSink = std::function<Result<void>(std::string_view fragment)>;
Result<api::Answer> route_answer(const api::ApiAgent& agent, std::span<const api::Message> messages, api::Role role,
                                 const std::optional<std::string>& profile, const FragmentSink& fragments);

// Sends `messages` and prints the answer: streamed text and a final line feed, or one JSON
// object {"text", "sources" (only when the answer has a list), "usage", "truncated"}.
Result<api::Answer> ask_and_print(const api::ApiAgent& agent, std::span<const api::Message> messages, api::Role role,
                                  const std::optional<std::string>& profile, OutputFormat format);

// The text sent for `prompt` with `files` attached (read from the project `workspace`):
// the prompt, then per file two line feeds, "Файл <path>", a line feed and its text.
Result<std::string> prompt_with_files(const std::string& prompt, const std::string& workspace,
                                      std::span<const std::string> files);

Result<void> run_one_shot_ask(const Args& args);

}  // namespace orvane::cli
