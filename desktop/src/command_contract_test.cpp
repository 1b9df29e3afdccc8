// The page's command contract (desktop/ui/src/bridge/commands.ts, emitted by its build as
// commands.json) against the back end's one command table: the two name the same commands,
// each with the same kind and the same argument keys.
#include "desktop/src/command_table.hpp"
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

using namespace orvane::desktop::commands;

namespace {

struct ContractCommand {
    std::string kind;
    std::set<std::string> keys;
};

std::map<std::string, ContractCommand> load_contract() {
    std::ifstream file(std::string(ORVANE_BINARY_DIR) + "/desktop/ui/dist/commands.json");
    auto json = nlohmann::json::parse(file);
    std::map<std::string, ContractCommand> contract;
    for (const auto& command : json.at("commands")) {
        ContractCommand entry{command.at("kind").get<std::string>(), {}};
        for (const auto& arg : command.at("args")) entry.keys.insert(arg.at("key").get<std::string>());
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
        std::set<std::string> keys(row.keys.begin(), row.keys.end());
        EXPECT_EQ(keys, it->second.keys) << name;
    }
    for (const auto& [name, command] : contract)
        EXPECT_TRUE(in_table.contains(name)) << name << " of the page's contract has no row in the table";
}
