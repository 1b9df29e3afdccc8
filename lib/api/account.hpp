// The account (balance, plan, daily use and limits) and the model list: read-only API
// operations with bearer authorisation.
#pragma once
#include "api/api_client.hpp"
#include "core/json.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::api {

struct AccountLimits {
    std::int32_t rpm = 0;
    std::int32_t daily_requests = 0;
    std::int32_t concurrent_streams = 0;
    std::int32_t max_input_chars = 0;
    std::int32_t max_file_mb = 0;

    bool operator==(const AccountLimits&) const = default;
};

struct Account {
    std::int64_t balance_kopecks = 0;
    std::optional<std::string> plan;
    std::optional<std::string> plan_title;
    std::optional<std::int64_t> daily_spent_kopecks;
    std::optional<std::int64_t> daily_requests_used;
    std::optional<AccountLimits> limits;

    bool operator==(const Account&) const = default;
};

constexpr auto json_shape(core::json::Of<AccountLimits>) {
    using core::json::field;
    return core::json::record<AccountLimits>("struct AccountLimits", field("rpm", &AccountLimits::rpm),
                                             field("daily_requests", &AccountLimits::daily_requests),
                                             field("concurrent_streams", &AccountLimits::concurrent_streams),
                                             field("max_input_chars", &AccountLimits::max_input_chars),
                                             field("max_file_mb", &AccountLimits::max_file_mb));
}

constexpr auto json_shape(core::json::Of<Account>) {
    using core::json::field;
    return core::json::record<Account>(
        "struct Account", field("balance_kopecks", &Account::balance_kopecks), field("plan", &Account::plan),
        field("plan_title", &Account::plan_title), field("daily_spent_kopecks", &Account::daily_spent_kopecks),
        field("daily_requests_used", &Account::daily_requests_used), field("limits", &Account::limits));
}

// One model the user can pick for a chat or a price quote.
struct ModelChoice {
    std::string code;
    std::string title;
    std::int64_t price_kopecks = 0;
    std::optional<std::string> vendor_note;  // absent counts as none

    bool operator==(const ModelChoice&) const = default;
};

constexpr auto json_shape(core::json::Of<ModelChoice>) {
    using core::json::field;
    return core::json::record<ModelChoice>(
               "struct ModelChoice", field("code", &ModelChoice::code), field("title", &ModelChoice::title),
               field("price_kopecks", &ModelChoice::price_kopecks), field("vendor_note", &ModelChoice::vendor_note))
        .skip_repeated_unknown();
}

Result<Account> fetch_account(const ApiAgent& agent, std::string_view key);

// The command-line build's model list: whatever JSON the server sends. (The desktop reads
// the same reply as its model catalogue.)
Result<nlohmann::json> fetch_models(const ApiAgent& agent, std::string_view key);

// The desktop's model catalogue: the `items` of a /models reply, in the server's order. An
// absent `items` is an empty catalogue; `items` null or not an array fails, and so does any
// entry that is not a ModelChoice (no partial list). Members a record does not know are
// skipped whatever their value, even when one comes twice.
Result<std::vector<ModelChoice>> read_model_catalog(std::string_view text);
Result<std::vector<ModelChoice>> fetch_model_catalog(const ApiAgent& agent, std::string_view key);

}  // namespace orvane::api
