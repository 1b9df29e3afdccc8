// orvane-host-demo: the demo page in a real window, with the native dialogs and opener.
// --no-sandbox runs WebKit's web processes without their sandbox (needed when run as root).
#include "demo_commands.hpp"
#include <cstdio>
#include <cstring>

using namespace orvane::desktop::host;

int main(int argc, char** argv) {
    Runtime runtime;
    AppOptions options;
    options.app_id = "example.orvane.host-demo";
    options.assets = demo::demo_assets();
    options.content_security_policy = std::string(demo::kDemoPolicy);
    options.disable_sandbox = argc > 1 && std::strcmp(argv[1], "--no-sandbox") == 0;
    options.setup = [](Application& app) { return app.create_window(demo::demo_window()); };
    Application app(std::move(options));
    app.set_command_handler(demo::demo_commands(runtime, app, app.dialogs()));
    if (auto ran = app.run(); !ran) {
        std::fprintf(stderr, "orvane-host-demo: %s\n", ran.error().text.c_str());
        return 1;
    }
    return 0;
}
