#include "support/release_signer.hpp"

#include "core/base64.hpp"
#include "platform/sha256.hpp"
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvane::test {
namespace {

std::string run_signer(std::string_view verb, const std::filesystem::path& folder, std::string_view input = {}) {
    platform::Command command{.timeout = std::chrono::seconds(60)};
    command.program = "/usr/bin/python3";
    command.args = {ORVANE_SOURCE_DIR "/tests/support/release_signer.py", std::string(verb), folder.string()};
    command.input = input;
    auto done = platform::run_process(command);
    if (!done || !done->exit.success()) {
        ADD_FAILURE() << "release_signer.py " << verb << " failed: " << (done ? done->err.bytes : done.error().text);
        return {};
    }
    std::string out = done->out.bytes;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace

ReleaseSigner::ReleaseSigner() : public_key_(run_signer("keygen", folder_.path())) {}

std::string ReleaseSigner::sign_base64(std::string_view manifest) const {
    return run_signer("sign", folder_.path(), manifest);
}

std::string ReleaseSigner::catalog(std::string_view manifest) const {
    return nlohmann::json{{"manifest", core::base64_encode(manifest)}, {"signature", sign_base64(manifest)}}.dump();
}

std::string release_manifest(std::string_view version, std::string_view installer) {
    const std::string file = "orvane-veltra-windows-x64-" + std::string(version) + "-preview1-setup.exe";
    return nlohmann::json{
        {"schema", 1},
        {"version", version},
        {"packages",
         {{"windows-x64", {{"file", file}, {"sha256", platform::sha256_hex(installer)}, {"bytes", installer.size()}}}}}}
        .dump();
}

}  // namespace orvane::test
