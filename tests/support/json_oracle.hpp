// Cases from tests/support/json_oracle.py: values with the output Python's json module gives
// for them, to hold our writer against an independent implementation.
#pragma once
#include <string>
#include <vector>

namespace orvane::test {

struct OracleCase {
    std::string input;     // the value, non-ASCII and control characters escaped
    std::string compact;   // Python's compact form
    std::string indented;  // Python's indented form (generic values only)
};

// Runs the oracle with `mode` ("generic" or "records"); fails the test when it cannot run.
std::vector<OracleCase> json_oracle_cases(const std::string& mode);

}  // namespace orvane::test
