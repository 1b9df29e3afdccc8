// The page's commands for the device and its account: `connect` starts a device sign-in and
// opens the sign-in page in the user's browser, `poll_login` asks the server at the pace it
// set until the sign-in completes, `logout` revokes the device's key and removes it,
// `account` and `model_choices` read what the signed-in device may use. All run whole on
// the blocking pool, each with its own API client.
#pragma once
#include "desktop/src/commands/command_row.hpp"

#include <string_view>

namespace orvane::desktop::signin {

inline constexpr std::string_view kConnectWithVariable = "Veltra использует ORVANE_API_KEY из окружения";
inline constexpr std::string_view kLogoutWithVariable = "Ключ из окружения удаляется в настройках запуска Veltra";
inline constexpr std::string_view kNoLogin = "Начните подключение";
inline constexpr std::string_view kCodeExpired = "Код истёк. Начните подключение заново";

commands::CommandRows signin_commands();

}  // namespace orvane::desktop::signin
