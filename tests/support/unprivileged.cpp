#include "support/unprivileged.hpp"

#include "platform/process.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvane::test {
namespace {

constexpr const char* kChildMark = "ORVANE_UNPRIVILEGED_CHILD";

}  // namespace

bool running_as_root() {
    // The effective user id is the second number of the "Uid:" line.
    std::ifstream status("/proc/self/status");
    std::string key;
    long real = -1, effective = -1;
    while (status >> key) {
        if (key == "Uid:") {
            status >> real >> effective;
            break;
        }
        status.ignore(1 << 16, '\n');
    }
    return effective == 0;
}

bool unprivileged_child() { return std::getenv(kChildMark) != nullptr; }

SharedCopy::SharedCopy(const std::filesystem::path& file) : path_(folder_ / file.filename()) {
    namespace fs = std::filesystem;
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(file, path_);
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

::testing::AssertionResult rerun_unprivileged(const std::map<std::string, std::string>& env) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const SharedCopy program(std::filesystem::read_symlink("/proc/self/exe"));
    platform::Command command{.timeout = std::chrono::seconds(60)};
    command.program = "/usr/bin/setpriv";
    command.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", program.path().string(),
                    std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()};
    command.env = platform::Environment::inherit();
    command.env.set(kChildMark, "1");
    for (const auto& [name, value] : env)
        command.env.set(name, value);
    command.cwd = "/";
    command.err = platform::Output::capture;
    auto result = platform::run_process(command);
    if (!result)
        return ::testing::AssertionFailure() << "setpriv: " << result.error().text;
    if (!result->exit.success() || result->out.bytes.find("[  PASSED  ] 1 test") == std::string::npos)
        return ::testing::AssertionFailure() << "the unprivileged run failed:\n"
                                             << result->out.bytes << result->err.bytes;
    return ::testing::AssertionSuccess();
}

}  // namespace orvane::test
