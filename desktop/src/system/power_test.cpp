// Power status and power changes against Debian's power-profiles-daemon on a private system
// bus, polkit played by python3-dbusmock. The dialog is the host's fake, whose hook runs while
// the box is open: what another program or a second change does meanwhile.
#include "desktop/src/system/power.hpp"

#include "desktop/testing/context_fixture.hpp"
#include "desktop/src/system/system_commands.hpp"
#include "desktop/src/system/system_report_tool.hpp"
#include "support/power_peer.hpp"
#include "support/scoped_env.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::system {
namespace {

using host::Json;

constexpr std::string_view kStandardPlanId = "381b4222-f694-41f0-9685-ff5bb260df2e";

std::string ids(const PowerStatus& status) {
    std::string text = std::string(core::json::name_of(status.kind)) + " " + status.current.id + " [";
    for (const auto& plan : status.available)
        text += plan.id + (&plan == &status.available.back() ? "" : " ");
    return text + "]";
}

class PowerTest : public ::testing::Test {
protected:
    // Through the dispatcher, as the page calls it: the value's text or "error: " and the text.
    std::string change(std::string expected, std::string target) {
        auto reply = fixture_
                         .invoke(system_commands(), "windows_change_power",
                                 {{"expected", std::move(expected)}, {"target", std::move(target)}})
                         .reply();
        if (!reply)
            return "no single answer";
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }
    std::string current() { return read_power_status().value().current.id; }

    // powerprofilesctl, as another program would switch.
    void switch_elsewhere(const std::string& profile, const std::string& address) {
        platform::Command ctl{.program = "/usr/bin/powerprofilesctl",
                              .args = {"set", profile},
                              .env = platform::Environment::inherit(),
                              .timeout = std::chrono::seconds(30)};
        ctl.env.set("DBUS_SYSTEM_BUS_ADDRESS", address);
        auto ran = platform::run_process(ctl);
        ASSERT_TRUE(ran && ran->exit.success()) << (ran ? ran->err.bytes : ran.error().text);
    }

    commands::fake::ContextFixture fixture_;
    test::ScopedEnv bus_;
};

TEST_F(PowerTest, ModesOfTheFakeDriverAreSwitchedOnlyAfterConsentAndRechecked) {
    test::PowerPeer daemon({.fake_driver = true, .allow_switch = true});
    ASSERT_TRUE(daemon.ok());
    bus_.set("DBUS_SYSTEM_BUS_ADDRESS", daemon.address());
    EXPECT_EQ(ids(read_power_status().value()), "ac_mode balanced [balanced efficiency performance]");

    // The same mode again: refused before any dialog.
    EXPECT_EQ(change("balanced", "balanced"), "error: " + std::string(kPlansChanged));
    EXPECT_EQ(change("performance", "efficiency"), "error: " + std::string(kPlansChanged));
    EXPECT_TRUE(fixture_.dialogs.message_requests().empty());

    // Declined: nothing switched. A second change while the box is open is refused at once.
    std::string second;
    fixture_.dialogs.on_message_box([&](const host::MessageBoxRequest&) { second = change("balanced", "efficiency"); });
    fixture_.dialogs.answer_buttons({1, std::nullopt});
    EXPECT_EQ(change("balanced", "performance"), "null");
    EXPECT_EQ(second, "error: Изменение плана питания уже выполняется");
    EXPECT_EQ(current(), "balanced");
    auto boxes = fixture_.dialogs.message_requests();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Изменить настройки питания Windows");
    EXPECT_EQ(boxes[0].text,
              "Режим при питании от сети\nСейчас: Сбалансированный (balanced).\n"
              "Новый: Высокая производительность (performance).");
    EXPECT_TRUE(boxes[0].ok_cancel);
    EXPECT_EQ(boxes[0].kind, host::MessageKind::info);

    // Closed without an answer: declined too, and the lock is free again afterwards.
    fixture_.dialogs.on_message_box(nullptr);
    EXPECT_EQ(change("balanced", "performance"), "null");

    // Accepted: switched and read back, keys in order.
    fixture_.dialogs.answer_buttons({0});
    EXPECT_EQ(change("balanced", "performance"),
              R"({"kind":"ac_mode","current":{"id":"performance","label":"Высокая производительность"},)"
              R"("available":[{"id":"balanced","label":"Сбалансированный"},)"
              R"({"id":"efficiency","label":"Энергосбережение"},)"
              R"({"id":"performance","label":"Высокая производительность"}]})");
    EXPECT_EQ(current(), "performance");

    // Another program switches while the box is open: the confirmed change switches nothing.
    fixture_.dialogs.on_message_box(
        [&](const host::MessageBoxRequest&) { switch_elsewhere("balanced", daemon.address()); });
    fixture_.dialogs.answer_buttons({0});
    EXPECT_EQ(change("performance", "efficiency"), "error: " + std::string(kPlansChanged));
    EXPECT_EQ(current(), "balanced");

    // The report carries the status beside it.
    const Json diagnosis =
        Json::parse(diagnose_performance(fixture_.children, ORVANE_BINARY_DIR "/desktop/src").value());
    EXPECT_EQ(diagnosis["power"]["current"]["id"], "balanced");
    EXPECT_TRUE(diagnosis["power_error"].is_null());
    EXPECT_TRUE(diagnosis["data"]["startup"].is_array());
}

TEST_F(PowerTest, WithoutAPerformanceDriverAndWithPolkitRefusing) {
    test::PowerPeer daemon({.fake_driver = false, .allow_switch = false});
    ASSERT_TRUE(daemon.ok());
    bus_.set("DBUS_SYSTEM_BUS_ADDRESS", daemon.address());
    EXPECT_EQ(ids(read_power_status().value()), "ac_mode balanced [balanced efficiency]");
    EXPECT_EQ(change("balanced", "performance"), "error: " + std::string(kPlansChanged)) << "not offered";
    fixture_.dialogs.answer_buttons({0});
    EXPECT_EQ(change("balanced", "efficiency"), "error: " + std::string(kModeRefused));
    EXPECT_EQ(current(), "balanced");
    EXPECT_EQ(set_power_mode("turbo").error().text, kModeUnknown);
}

TEST_F(PowerTest, WithoutTheServiceTheOneStandardPlan) {
    test::PowerPeer without_daemon({.daemon = false});
    ASSERT_TRUE(without_daemon.ok());
    // A bus on which nobody provides the service, and a machine with no system bus at all.
    for (const std::string& address : {without_daemon.address(), std::string("unix:path=/nonexistent/orvane-no-bus")}) {
        bus_.set("DBUS_SYSTEM_BUS_ADDRESS", address);
        auto status = read_power_status().value();
        EXPECT_EQ(ids(status), "plan " + std::string(kStandardPlanId) + " [" + std::string(kStandardPlanId) + "]")
            << address;
        EXPECT_EQ(status.current.label, "Сбалансированный");
        EXPECT_EQ(change(std::string(kStandardPlanId), "performance"), "error: " + std::string(kPlansChanged));
        EXPECT_EQ(power_change_text(status, kStandardPlanId, kStandardPlanId),
                  "План питания\nСейчас: Сбалансированный (" + std::string(kStandardPlanId) +
                      ").\nНовый: Сбалансированный (" + std::string(kStandardPlanId) + ").");
        const Json diagnosis =
            Json::parse(diagnose_performance(fixture_.children, ORVANE_BINARY_DIR "/desktop/src").value());
        EXPECT_EQ(diagnosis["power"]["current"]["id"], kStandardPlanId) << address;
        EXPECT_TRUE(diagnosis["power_error"].is_null()) << address;
    }
    EXPECT_TRUE(fixture_.dialogs.message_requests().empty());
    EXPECT_EQ(set_power_mode("balanced").error().text, kModeUnavailable) << "no bus to reach";
}

// A service that is there but cannot be read is no standard plan: the report says why.
TEST_F(PowerTest, AStatusThatCannotBeReadIsReportedAsSuch) {
    test::PowerPeer refusing({.readable = false});
    ASSERT_TRUE(refusing.ok());
    const std::string refused = "GDBus.Error:org.freedesktop.DBus.Error.AccessDenied: ";
    bus_.set("DBUS_SYSTEM_BUS_ADDRESS", refusing.address());
    auto status = read_power_status();
    ASSERT_FALSE(status) << ids(*status);
    EXPECT_TRUE(status.error().text.starts_with(refused)) << status.error().text;
    const Json diagnosis =
        Json::parse(diagnose_performance(fixture_.children, ORVANE_BINARY_DIR "/desktop/src").value());
    EXPECT_TRUE(diagnosis["power"].is_null());
    // The bus's text names the connection, which is new on every read.
    EXPECT_TRUE(diagnosis["power_error"].get<std::string>().starts_with(refused)) << diagnosis;
    EXPECT_TRUE(diagnosis["data"]["startup"].is_array());
    const std::string changed = change(std::string(kStandardPlanId), "performance");
    EXPECT_TRUE(changed.starts_with("error: " + refused)) << changed;
    EXPECT_TRUE(fixture_.dialogs.message_requests().empty());
}

TEST(PowerPlanRecord, IsWrittenWithItsKeysInOrder) {
    EXPECT_EQ(core::json::compact(PowerPlan{"balanced", "Сбалансированный"}),
              R"({"id":"balanced","label":"Сбалансированный"})");
    EXPECT_EQ(write_power_plan_value(PowerPlan{"b", "a"}).dump(), R"({"id":"b","label":"a"})");
}

}  // namespace
}  // namespace orvane::desktop::system
