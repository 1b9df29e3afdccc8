// The canvas starter played in a real preview window under Xvfb, its own scripts on: the
// buttons move the player, reaching the star scores, "Сначала" starts over.
#include "desktop/testing/window_driver.hpp"
#include "desktop/src/projects/starters.hpp"
#include "support/temp_folder.hpp"
#include "workspace/project.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;
using namespace orvane::desktop;

TEST(CanvasStarter, TheGameScoresAndRestartsInABrowserWindow) {
    test::TempFolder temp("orvane-canvas-");
    std::filesystem::create_directory(temp / "game");
    auto project = workspace::open_project((temp / "game").string());
    ASSERT_TRUE(project);
    ASSERT_TRUE(projects::write_starter(*project, projects::Starter::canvas));
    const std::string page = "file://" + (temp / "game" / "index.html").string();

    host::AppOptions options;
    options.app_id = "example.orvane.canvas-test";
    options.disable_sandbox = true;
    options.setup = [&](host::Application& app) {
        host::PreviewConfig preview{.label = "web-preview", .title = "Орбита", .uri = page, .scripts_enabled = true};
        // Only the game page itself may load; navigation to any other address is refused.
        preview.navigation_filter = [&](std::string_view uri) { return uri == page; };
        return app.open_preview(preview);
    };
    host::Application app(std::move(options));
    // app.run() below occupies this thread until the application quits, so the window is driven
    // from a second one.
    std::thread driver_thread([&] {
        // Ends the application when the lambda is left, also by the early return of a failed
        // ASSERT; otherwise run() would go on waiting.
        host::xvfb::QuitAtEnd quit_at_end{app};
        host::xvfb::Driver driver(app);
        ASSERT_TRUE(driver.loaded("web-preview", page));
        auto press = [&](const char* caption) {
            // One script clicks the button with exactly this caption and then evaluates to the
            // status text, so each call answers the score right after its own click.
            return driver.eval("web-preview",
                               "[...document.querySelectorAll('button')].find("
                               "(b) => b.textContent === '" +
                                   std::string(caption) +
                                   "').click(); "
                                   "document.getElementById('status').textContent");
        };
        EXPECT_EQ(driver.eval("web-preview", "document.title"), "Орбита");
        // The first step right does not reach the star, the second does and scores one. Starting
        // over sets the count back to 0, and a step left from there scores nothing.
        EXPECT_EQ(press("Вправо"), "Звёзды: 0");
        EXPECT_EQ(press("Вправо"), "Звёзды: 1");
        EXPECT_EQ(press("Сначала"), "Звёзды: 0");
        EXPECT_EQ(press("Влево"), "Звёзды: 0");
    });
    auto ran = app.run();
    // The thread uses app and page by reference, so it must end before they go out of scope.
    driver_thread.join();
    EXPECT_TRUE(ran) << ran.error().text;
}
