// Commands against the suite's fake cloud, as the program runs them: the production API
// client that build_api_agent() gives, pointed at the fake through the test hooks, the
// process's private keyring with no key stored, ORVANE_API_KEY absent, and a monotonic clock
// the test sets. For the command modules' own tests.
#pragma once
#include "core/product.hpp"
#include "desktop/testing/context_fixture.hpp"
#include "support/fake_cloud.hpp"
#include "support/keyring.hpp"
#include "support/scoped_env.hpp"

#include <atomic>
#include <chrono>

namespace orvane::desktop::commands::fake {

class CloudCommandTest : public test::FakeCloudTest {
protected:
    using TimePoint = std::chrono::steady_clock::time_point;

    void SetUp() override {
        FakeCloudTest::SetUp();
        ASSERT_TRUE(test::shared_keyring().ok());
        forget_stored_key();
        fixture.context.now = [this] { return now.load(); };
    }

    static void forget_stored_key() { test::shared_keyring().clear(product::kAppId, "device-token"); }
    // The stored key as secret-tool, an independent client of the store, reads it (the
    // entry holds the key's UTF-16LE bytes); none when there is no entry.
    static std::optional<std::string> stored_key() {
        auto found = test::shared_keyring().secret_tool(
            {"lookup", "service", std::string(product::kAppId), "user", "device-token"});
        if (!found || !found->exit.success())
            return std::nullopt;
        std::string key;
        for (std::size_t i = 0; i < found->out.bytes.size(); i += 2)
            key += found->out.bytes[i];
        return key;
    }

    // Calls a command through the dispatcher over `rows` and answers its single reply.
    host::fake::Reply call(const CommandRows& rows, std::string name, host::Json args = host::Json::object()) {
        auto reply = fixture.invoke(rows, std::move(name), std::move(args)).reply();
        if (!reply) {
            ADD_FAILURE() << "no single answer";
            return {};
        }
        return *reply;
    }

    CloudCommandTest() {
        env.set("ORVANE_TEST_CONNECT_TO", cloud().connect_to())
            .set("ORVANE_TEST_CA_FILE", cloud().ca_file())
            .set("ORVANE_API_KEY", std::nullopt);
    }

    test::ScopedEnv env;
    std::atomic<TimePoint> now{TimePoint(std::chrono::hours(1000))};
    ContextFixture fixture;
};

}  // namespace orvane::desktop::commands::fake
