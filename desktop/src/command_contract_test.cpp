// The page's command contract (desktop/ui/src/bridge/commands.ts, emitted by its build as
// commands.json) against the back end's one command table: the two name the same commands,
// each with the same kind and the same argument keys in the same order. A row's keys are those
// of the argument record its body reads, so a key the page sends and no body reads, or one a
// body reads and the page never sends, shows here by name.
#include "desktop/src/command_table.hpp"
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

using namespace orvane::desktop::commands;

namespace {

struct ContractCommand {
    std::string kind;
    std::vector<std::string> keys;  // in the contract's order
};

std::map<std::string, ContractCommand> load_contract() {
    std::ifstream file(std::string(ORVANE_BINARY_DIR) + "/desktop/ui/dist/commands.json");
    auto json = nlohmann::json::parse(file);
    std::map<std::string, ContractCommand> contract;
    for (const auto& command : json.at("commands")) {
        ContractCommand entry{command.at("kind").get<std::string>(), {}};
        for (const auto& arg : command.at("args"))
            entry.keys.push_back(arg.at("key").get<std::string>());
        contract.emplace(command.at("name").get<std::string>(), std::move(entry));
    }
    return contract;
}

std::string kind_name(CommandKind kind) {
    switch (kind) {
    case CommandKind::sync: return "S";
    case CommandKind::async: return "A";
    case CommandKind::pool: return "A-pool";
    }
    return "?";
}

// The keys of `from` that `in` lacks.
std::vector<std::string> missing_from(const std::vector<std::string>& from, const std::vector<std::string>& in) {
    std::set<std::string> present(in.begin(), in.end());
    std::vector<std::string> missing;
    for (const auto& key : from)
        if (!present.contains(key))
            missing.push_back(key);
    return missing;
}

}  // namespace

TEST(CommandContract, PageAndTableAgreeOnNamesKindsAndKeys) {
    auto contract = load_contract();
    ASSERT_EQ(contract.size(), 68u);
    auto table = command_table();
    ASSERT_TRUE(table) << table.error().text;
    std::set<std::string> in_table;
    for (const auto& row : *table) {
        std::string name(row.name);
        in_table.insert(name);
        auto it = contract.find(name);
        ASSERT_NE(it, contract.end()) << name << " is not in the page's contract";
        EXPECT_EQ(kind_name(row.kind), it->second.kind) << name;
        const std::vector<std::string> keys(row.keys.begin(), row.keys.end());
        const auto& page = it->second.keys;
        const std::vector<std::string> none;
        EXPECT_EQ(missing_from(keys, page), none) << name << ": read by the body, not sent by the page";
        EXPECT_EQ(missing_from(page, keys), none) << name << ": sent by the page, not read by the body";
        EXPECT_EQ(keys, page) << name << ": the body reads its keys in another order than the page lists them";
    }
    for (const auto& [name, command] : contract)
        EXPECT_TRUE(in_table.contains(name)) << name << " of the page's contract has no row in the table";
}
