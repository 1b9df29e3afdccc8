// What the OpenSSH client's runs answer, read from their exit code and captured streams
// alone: the connections check's shown output and the remote file of the preview. Both
// streams come from the remote machine and may hold any bytes.
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::desktop::system {

inline constexpr std::string_view kNotRegular = "Удалённый путь должен вести к обычному файлу";
inline constexpr std::string_view kReadFailed = "Не удалось прочитать файл по SSH. Проверьте хост и права";
inline constexpr std::string_view kTooLarge = "Для сравнения нужен текстовый файл до 128 КиБ";
inline constexpr std::string_view kNotUtf8 = "Файл на сервере должен быть в UTF-8";

// The remote read's exit codes other than 0: no such path, and a link or a non-regular file.
inline constexpr int kExitMissing = 3;
inline constexpr int kExitNotRegular = 4;

// The check's output: of each stream the first `limit` bytes as valid UTF-8 without control
// characters other than tab and LF; standard output first, a line feed between two
// non-empty streams.
std::string ssh_check_output(std::string_view out, std::string_view err, std::size_t limit);

// The remote file's text from the read's exit code (none: a signal ended the client) and its
// standard output (`cut`: more came than was kept); none when the file does not exist.
// Refused when the file was longer than kept, binary, not UTF-8 or holds a secret.
Result<std::optional<std::string>> remote_file_text(std::optional<int> exit_code, std::string out, bool cut);

}  // namespace orvane::desktop::system
