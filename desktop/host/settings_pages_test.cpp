// Settings pages through real GIO with planted desktop entries whose Exec records how it was
// called. GIO reads the desktop and its entries once per process, so each case runs in a
// child process of its own (a death test) with its own environment.
#include "desktop/host/dialogs_gtk.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvane::desktop::host {
namespace {

namespace fs = std::filesystem;

class SettingsPages : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp_ / "share/applications");
        std::ofstream(temp_ / "record") << "#!/bin/sh\nprintf '%s' \"$*\" > '" << launched_.string() << "'\n";
        fs::permissions(temp_ / "record", fs::perms(0755));
        entry("gnome-display-panel.desktop",
              "Name=Displays\nExec=" + (temp_ / "record").string() + " display\nOnlyShowIn=GNOME;Unity;\n");
        entry("files.desktop", "Name=Files\nExec=" + (temp_ / "record").string() + " %u\nMimeType=inode/directory;\n");
        fs::create_directories(temp_ / "config");
        std::ofstream(temp_ / "config/mimeapps.list") << "[Default Applications]\ninode/directory=files.desktop\n";
    }
    void entry(const std::string& name, const std::string& body) {
        std::ofstream(temp_ / "share/applications" / name) << "[Desktop Entry]\nType=Application\n" << body;
    }
    // In the child: the environment of a desktop, then the opener; exit 0 when it opened, else
    // the error text on standard error and exit 1.
    [[noreturn]] void open_in(const std::string& desktop, const std::string& section) {
        ::setenv("XDG_DATA_DIRS", (temp_ / "share").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp_ / "home-share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", desktop.c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (temp_ / "no-bus").string()).c_str(), 1);
        auto opened = make_gio_opener()->open_settings(section);
        if (opened)
            std::_Exit(0);
        std::fprintf(stderr, "%s\n", opened.error().text.c_str());
        std::_Exit(1);
    }
    std::string launched() {
        for (int i = 0; i < 500 && !fs::exists(launched_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::stringstream text;
        text << std::ifstream(launched_).rdbuf();
        return text.str();
    }

    test::TempFolder temp_{"orvane-settings-"};
    fs::path launched_ = temp_ / "launched";
};

TEST_F(SettingsPages, GnomePanelsLaunchInGnomeOnly) {
    EXPECT_EXIT(open_in("GNOME", "display"), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(launched(), "display");
    // Elsewhere, or without the panel, the section's address goes to the default handler,
    // which has none for it: its error is the answer.
    EXPECT_EXIT(open_in("KDE", "display"), ::testing::ExitedWithCode(1), "Operation not supported");
    EXPECT_EXIT(open_in("GNOME", "sound"), ::testing::ExitedWithCode(1), "Operation not supported");
    // A name that is no section, however close, opens nothing.
    EXPECT_EXIT(open_in("GNOME", "Display"), ::testing::ExitedWithCode(1), "Раздел настроек не поддерживается");
}

TEST_F(SettingsPages, StartupProgramsOpenTheAutostartFolder) {
    // The folder is made for the user to put entries in and handed to the default folder
    // handler, here the planted one.
    EXPECT_EXIT(open_in("GNOME", "startup"), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_directory(temp_ / "config/autostart"));
    EXPECT_EQ(launched(), (temp_ / "config/autostart").string()) << "GIO hands a local folder over as its path";
}

}  // namespace
}  // namespace orvane::desktop::host
