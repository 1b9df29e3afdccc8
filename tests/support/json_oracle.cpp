/*
 * Runs a Python script through the shell into a temporary file and cuts its output into triples of
 * input, compact and indented text. A failed run or an empty result is reported to GoogleTest, and
 * the cases found are still returned.
 */
#include "support/json_oracle.hpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace orvane::test {

std::vector<OracleCase> json_oracle_cases(const std::string& mode) {
    namespace fs = std::filesystem;
    fs::path out = fs::temp_directory_path() / ("orvane-json-oracle-" + std::to_string(std::random_device{}()));
    std::string command =
        "/usr/bin/python3 '" ORVANE_SOURCE_DIR "/tests/support/json_oracle.py' " + mode + " > '" + out.string() + "'";
    int status = std::system(command.c_str());
    std::ifstream file(out, std::ios::binary);
    std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    file.close();
    fs::remove(out);
    EXPECT_EQ(status, 0) << command;

    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each field must end in a NUL; text after the last one is dropped.
    for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(all.substr(start, end - start));
    std::vector<OracleCase> cases;
    // Incomplete triples are ignored: 7 fields give cases at 0 and 3, and the seventh is left out.
    for (std::size_t i = 0; i + 2 < parts.size(); i += 3)
        cases.push_back({parts[i], parts[i + 1], parts[i + 2]});
    EXPECT_FALSE(cases.empty()) << "the oracle gave no cases";
    return cases;
}

}  // namespace orvane::test
