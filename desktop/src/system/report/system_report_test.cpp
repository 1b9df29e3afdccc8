// The report's readings from text: /proc's formats, and the autostart entries a session starts
// with, where a user's entry overrides or hides the system's.
#include "desktop/src/system/report/system_report.hpp"

#include "platform/system_usage.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orvane::desktop::system {
namespace {

namespace fs = std::filesystem;

TEST(SystemUsage, ReadsProcFormats) {
    auto times = platform::parse_cpu_times("cpu  10 2 3 100 5 1 1 1 7 0\ncpu0 1 1 1 1 1 1 1 1\n").value();
    EXPECT_EQ(times.busy, 18u);
    EXPECT_EQ(times.total, 123u);
    EXPECT_EQ(platform::parse_cpu_times("intr 1\ncpu  1 2\n"), std::nullopt);
    EXPECT_EQ(platform::parse_cpu_times("cpu0 1 2 3 4 5 6 7 8\n"), std::nullopt);
    EXPECT_EQ(platform::cpu_percent({10, 100}, {35, 200}), 25u);
    EXPECT_EQ(platform::cpu_percent({10, 100}, {10, 100}), 0u);

    auto memory = platform::parse_meminfo("MemTotal:       16318480 kB\nMemFree:  1 kB\nMemAvailable:   9000001 kB\n");
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->total_kib, 16318480u);
    EXPECT_EQ(memory->available_kib, 9000001u);
    EXPECT_EQ(platform::parse_meminfo("MemTotal: 1 kB\nMemFree: 1 kB\n"), std::nullopt);
}

TEST(Autostart, EntryNames) {
    struct Case {
        const char* entry;
        std::optional<std::string> name;
    } cases[] = {
        {"[Desktop Entry]\nName=Заметки\nName[en]=Notes\nExec=x\n", "Заметки"},
        {"[Desktop Entry]\nName[ru]=Только русское\n", "tool"},
        {"[Desktop Entry]\r\nName = Spaced \r\n", "Spaced"},
        {"[Other]\nName=Not this\n[Desktop Entry]\nExec=x\n", "tool"},
        {"[Desktop Entry]\nName=Hidden one\nHidden=true\n", std::nullopt},
        {"[Desktop Entry]\nName=Shown\nHidden=false\n", "Shown"},
        {"", "tool"},
    };
    for (const auto& [entry, name] : cases)
        EXPECT_EQ(autostart_name(entry, "tool.desktop", {"GNOME", "/usr/bin"}), name) << entry;
}

// Each row is the one entry of a temporary XDG config folder, read as the report reads it, in
// a session of the row's desktops with PATH holding one folder of programs.
TEST(Autostart, OnlyEntriesThatStartInTheSessionAreListed) {
    test::TempFolder temp("orvane-autostart-");
    const fs::path bin = temp / "bin", entry = temp / "config/autostart/entry.desktop";
    fs::create_directories(bin);
    fs::create_directories(entry.parent_path());
    std::ofstream(bin / "present-tool") << "#!/bin/sh\n";
    fs::permissions(bin / "present-tool", fs::perms::owner_all);
    std::ofstream(bin / "plain-file") << "#!/bin/sh\n";
    fs::permissions(bin / "plain-file", fs::perms::owner_read | fs::perms::owner_write);
    test::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", (temp / "config").string()).set("XDG_CONFIG_DIRS", (temp / "etc").string());

    const std::string absolute = "TryExec=" + (bin / "present-tool").string() + "\n";
    const struct {
        std::string keys;
        const char* desktops;
        bool starts;
    } rows[] = {
        {"", "GNOME", true},
        {"Hidden=true\n", "GNOME", false},
        {"X-GNOME-Autostart-enabled=false\n", "GNOME", false},
        {"X-GNOME-Autostart-enabled=true\n", "GNOME", true},
        {"OnlyShowIn=GNOME;\n", "GNOME", true},
        {"OnlyShowIn=KDE;XFCE;\n", "GNOME", false},
        {"OnlyShowIn=KDE;GNOME\n", "ubuntu:GNOME", true},
        {"OnlyShowIn=gnome;\n", "GNOME", false},
        {"OnlyShowIn=GNOME;\n", "", false},
        {"OnlyShowIn=A\\;B;\n", "A;B", true},
        {"NotShowIn=GNOME;\n", "ubuntu:GNOME", false},
        {"NotShowIn=KDE;\n", "GNOME", true},
        {"NotShowIn=KDE;\n", "", true},
        {"OnlyShowIn=ubuntu;\nNotShowIn=GNOME;\n", "ubuntu:GNOME", true},
        {"OnlyShowIn=ubuntu;\nNotShowIn=GNOME;\n", "GNOME:ubuntu", false},
        {"[Other]\nOnlyShowIn=KDE;\n", "GNOME", true},
        {absolute, "GNOME", true},
        {"TryExec=present-tool\n", "GNOME", true},
        {"TryExec=missing-tool\n", "GNOME", false},
        {"TryExec=" + (temp / "missing-tool").string() + "\n", "GNOME", false},
        {"TryExec=plain-file\n", "GNOME", false},
        {"TryExec=bin/present-tool\n", "GNOME", false},
        {"TryExec=\n", "GNOME", false},
    };
    for (const auto& row : rows) {
        std::ofstream(entry, std::ios::trunc) << "[Desktop Entry]\nName=Entry\n" << row.keys;
        const auto names = autostart_names(autostart_folders(), {row.desktops, bin.string()});
        EXPECT_EQ(names, row.starts ? std::vector<std::string>{"Entry"} : std::vector<std::string>{})
            << row.keys << " in " << row.desktops;
    }
}

TEST(Autostart, FirstFolderWinsHiddenRemovesAndTheListIsBounded) {
    test::TempFolder temp("orvane-autostart-");
    const fs::path user = temp / "user", system = temp / "system";
    fs::create_directories(user);
    fs::create_directories(system);
    auto entry = [](const fs::path& file, const std::string& body) { std::ofstream(file) << body; };
    entry(system / "a.desktop", "[Desktop Entry]\nName=System A\n");
    entry(user / "a.desktop", "[Desktop Entry]\nName=User A\n");
    entry(system / "b.desktop", "[Desktop Entry]\nName=Blocked\n");
    entry(user / "b.desktop", "[Desktop Entry]\nHidden=true\n");
    entry(system / "c.desktop", "[Desktop Entry]\nName=User A\n");  // the same name twice
    entry(system / "notes.txt", "[Desktop Entry]\nName=Not an entry\n");
    entry(system / "big.desktop", "[Desktop Entry]\nName=Big\n" + std::string(70000, '#'));
    fs::create_directories(system / "dir.desktop");
    entry(system / "Zed.desktop", "[Desktop Entry]\nExec=z\n");
    entry(system / "d.desktop", "[Desktop Entry]\nName=System D\n");
    entry(user / "d.desktop", "[Desktop Entry]\nName=User D\nOnlyShowIn=KDE;\n");  // not in this session
    const AutostartSession gnome{"GNOME", "/usr/bin"};
    EXPECT_EQ(autostart_names({user, temp / "missing", system}, gnome), (std::vector<std::string>{"User A", "Zed"}));

    for (int i = 0; i < 35; ++i)
        entry(system / ("n" + std::to_string(100 + i) + ".desktop"), "");
    auto names = autostart_names({user, system}, gnome);
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), "User A");
    EXPECT_EQ(names[1], "Zed");
    EXPECT_EQ(names[2], "n100");
    EXPECT_EQ(names.back(), "n127");
}

}  // namespace
}  // namespace orvane::desktop::system
