// Helpers of the outline tests: a temporary folder, the sqlite3 tool as the observer of
// the cache, and another process that holds the cache database locked.
#pragma once
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvane::workspace::outline_test {

namespace fs = std::filesystem;
using orvane::test::TempFolder;

inline std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A clean environment for the tools the tests start: nothing of the developer's.
inline platform::Environment tool_environment(const fs::path& home) {
    platform::Environment env;
    env.set("PATH", "/usr/bin:/bin");
    env.set("HOME", home.string());
    env.set("LC_ALL", "C");
    return env;
}

// Runs SQL through the sqlite3 command-line tool and answers its output ("a|b" rows).
class Sqlite3 {
public:
    explicit Sqlite3(fs::path db) : db_(std::move(db)) {}

    std::string operator()(const std::string& sql) const {
        platform::Command command{.program = "/usr/bin/sqlite3",
                                  .args = {"-batch", "-init", "/dev/null", db_.string()},
                                  .env = tool_environment(db_.parent_path()),
                                  .timeout = std::chrono::seconds(60)};  // a few statements
        command.input = sql;
        auto result = platform::run_process(command);
        EXPECT_TRUE(result && result->exit.success() && result->err.bytes.empty())
            << sql << "\n"
            << (result ? result->err.bytes : result.error().text);
        return result ? result->out.bytes : std::string();
    }

private:
    fs::path db_;
};

// Another process that holds `db` in a transaction of the given SQLite mode ("IMMEDIATE":
// a write lock that still lets others read; "EXCLUSIVE": nobody else reads or writes)
// until release() or the end of the object.
class LockHolder {
public:
    LockHolder(platform::Child child) : child_(std::move(child)) {}
    void release() {
        if (child_)
            child_->stop(std::chrono::seconds(5));
        child_.reset();
    }
    ~LockHolder() { release(); }

private:
    std::optional<platform::Child> child_;
};

inline LockHolder hold_sqlite_lock(const fs::path& db, const std::string& mode) {
    const std::string script =
        "import sqlite3, sys, time\n"
        "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "db.execute('BEGIN " +
        mode +
        "')\n"
        "db.execute('SELECT count(*) FROM sqlite_master').fetchall()\n"
        "print('locked', flush=True)\n"
        "time.sleep(300)\n";
    platform::Command command{.program = "/usr/bin/python3",
                              .args = {"-c", script, db.string()},
                              .env = tool_environment(db.parent_path()),
                              .timeout = std::chrono::seconds(300)};  // holds the lock until the test ends it
    command.err = platform::Output::inherit;
    auto child = platform::Child::start(command);
    EXPECT_TRUE(child) << child.error().text;
    auto line = child->read_line(std::chrono::seconds(20));
    EXPECT_EQ(line.value_or(line.error().text), "locked");
    return LockHolder(std::move(*child));
}

}  // namespace orvane::workspace::outline_test
