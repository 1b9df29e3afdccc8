// The real desktop program in this process, for window tests run through run_under_xvfb:
// the application context's main window with the built page, the command table behind the
// dispatcher and the real peers behind the commands, with fake dialogs and a recording opener
// standing in for the native ones. The test's steps run on a thread of their own and drive
// the page as a user would; the program closes when they are done.
//
//     PageSession session;
//     session.dialogs().answer_paths({folder});
//     session.run([&](PageSession& page) {
//         EXPECT_EQ(page.page(R"js(await press("Инструменты"); return true;)js"), true);
//         page.screenshot("tools");
//     });
#pragma once
#include "desktop/host/application.hpp"
#include "desktop/testing/fakes.hpp"
#include "desktop/testing/window_driver.hpp"
#include "support/fake_cloud.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _GtkWindow;

namespace orvane::desktop::xvfb_page {

// The page helpers in scope of every `page` body (page_helpers.js, shared with the
// process-level tests):
//   wait(find, what)      polls `find` until it answers something (45 s), else fails naming `what`
//   byText(selector, t)   the first element of `selector` whose trimmed text is `t`
//   byName(selector, t)   the same, or the first whose aria-label is `t`
//   press(t)              clicks the button or summary named `t` once it exists (a summary:
//                         once the page has seen its disclosure open)
//   ready(t)              the button named `t` once it is enabled
//   frames()              resolves once the page has drawn twice
//   field(label)          the control of the label reading `label`, or the one of that aria-label
//   type(label, value)    types into a controlled text field or text area
//   choose(label, value)  picks a select's option by value
//   send(message)         types the message into the composer and sends it
//   text(selector)        the text of the first element of `selector` once it exists
//   shown(t)              waits for a paragraph, span, pre or dd reading `t`
//   messages()            the texts of the conversation's messages
std::string_view page_helpers();

// Variables set while the program runs; none removes one.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct PageOptions {
    std::shared_ptr<host::fake::FakeDialogs> dialogs = std::make_shared<host::fake::FakeDialogs>();
    std::shared_ptr<host::fake::RecordingOpener> opener = std::make_shared<host::fake::RecordingOpener>();
    // A fake cloud's address (cloud_environment), a planted system root.
    Environment environment;
    // Wraps the command table's handler, to watch or hold the page's calls.
    std::function<host::CommandHandler(host::CommandHandler)> wrap_handler;
};

class PageSession {
public:
    explicit PageSession(PageOptions options = {});

    // Builds and runs the program; once its page shows, `steps` runs on a thread of its own.
    // Failures of building or running are failures of the test.
    void run(const std::function<void(PageSession&)>& steps);

    host::fake::FakeDialogs& dialogs() { return *options_.dialogs; }
    host::fake::RecordingOpener& opener() { return *options_.opener; }
    // While `run` runs.
    host::Application& app() { return *app_; }
    host::xvfb::Driver& driver() { return *driver_; }

    // What the async function `body` returns in the main page, the helpers in scope.
    host::Json page(std::string_view body);

    // Saves the main window as `<name>.png` in $ORVANE_SCREENSHOT_DIR (else $HOME, which
    // run_under_xvfb makes a scratch folder) and answers the number of distinct colours seen,
    // 0 when nothing was saved. Waits until the window shows more than a blank.
    int screenshot(std::string_view name);

    // The text on the system clipboard, asked for as another program would ask for it; none
    // when it holds no text.
    std::optional<std::string> clipboard_text();

private:
    int capture(const std::filesystem::path& file);  // the colours seen; 0 when not saved

    PageOptions options_;
    host::Application* app_ = nullptr;
    host::xvfb::Driver* driver_ = nullptr;
};

// The environment that points the program at `cloud`, signed in with the API key `key`.
Environment cloud_environment(const test::FakeCloud& cloud, const std::string& key = "orv_" + std::string(43, 'P'));

// The main window "Orvane Veltra" among the shown toplevels; on the window thread only.
_GtkWindow* main_window();

// Where the X server has the pointer now, in root-window coordinates.
std::optional<std::pair<int, int>> x_pointer();

}  // namespace orvane::desktop::xvfb_page
