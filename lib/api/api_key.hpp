// The device's API key: the product's key prefix and 43 characters from A-Z, a-z, 0-9, '-'
// and '_'. It comes from ORVANE_API_KEY when that variable is set (even empty), otherwise
// from the user's credential store, where device sign-in puts it and sign-out removes it.
// The store entry is shared by both programs, so signing in or out in one counts for both.
//
// Keys live in SecretBuffers; every copy of a key, a stored blob or a rejected key text is
// overwritten with zeros before its memory is released.
#pragma once
#include "core/result.hpp"
#include "core/secret.hpp"

#include <optional>
#include <string_view>

namespace orvane::api {

inline constexpr std::string_view kKeyFormatError = "Некорректный формат ключа CLI";
inline constexpr std::string_view kKeyNotFound =
    "Ключ не найден в хранилище ОС. Выполните orvane login или задайте ORVANE_API_KEY";
inline constexpr std::string_view kKeyStoreUnavailable = "Системное хранилище ключей недоступно";
inline constexpr std::string_view kKeyDeleteFailed = "Не удалось удалить ключ из хранилища ОС";

// The key when it has the key form; otherwise the text is wiped and the format error
// returned.
Result<core::SecretBuffer> check_key_format(core::SecretBuffer text);

// The value of ORVANE_API_KEY, the one place that reads it; none when the variable is not
// set (an empty value counts as set). Whoever sees a value uses it instead of the store.
std::optional<std::string_view> api_key_variable();

// ORVANE_API_KEY when set (checked, never falling back to the store), else the stored key.
Result<core::SecretBuffer> load_api_key();

// Checks the key and writes it to the store, replacing any earlier key.
Result<void> store_api_key(std::string_view key);

// Removes the stored key; removing a missing key succeeds.
Result<void> delete_api_key();

}  // namespace orvane::api
