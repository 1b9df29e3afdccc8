// The native open and save dialogs as the main page asks for them
// (`__ORVANE__.dialog.open({directory, multiple, title})`, `.save({title, defaultPath})`).
// They are the host's own, answered through the configured Dialogs, and never reach the
// command handler.
#pragma once
#include "bridge_protocol.hpp"
#include "dialogs.hpp"
#include <functional>

namespace orvane::desktop::host {

struct PageDialog {
    enum class Kind { open_file, open_folder, save_file };
    Kind kind = Kind::open_file;
    FileDialogRequest request;
};

// The dialog for the page's options; wrong types and `multiple` are refused.
Result<PageDialog> page_dialog_request(bool save, const Json& options);

// Shows it through `dialogs`; `done` gets the reply envelope (see page_dialog_reply).
void show_page_dialog(Dialogs& dialogs, PageDialog dialog, std::function<void(std::string)> done);

// The reply envelope for the chosen path: its text, or null when the user cancelled. A path
// that is not valid UTF-8 cannot reach the page unchanged and is refused, never mangled.
std::string page_dialog_reply(const std::optional<std::filesystem::path>& chosen);

}  // namespace orvane::desktop::host
