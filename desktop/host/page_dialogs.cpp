#include "page_dialogs.hpp"
#include "core/utf8.hpp"

namespace orvane::desktop::host {
namespace {

// A member that is absent or null reads as `fallback`; any other type is refused.
template <class T>
Result<T> option(const Json& options, const char* key, T fallback, const char* expected) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null())
        return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean())
            return it->get<bool>();
    } else {
        if (it->is_string())
            return it->get<std::string>();
    }
    return fail(std::string("The dialog option ") + key + " must be " + expected);
}

}  // namespace

Result<PageDialog> page_dialog_request(bool save, const Json& options) {
    PageDialog dialog;
    auto title = option<std::string>(options, "title", "", "a string");
    if (!title)
        return std::unexpected(title.error());
    dialog.request.title = std::move(*title);
    if (save) {
        auto proposed = option<std::string>(options, "defaultPath", "", "a string");
        if (!proposed)
            return std::unexpected(proposed.error());
        dialog.kind = PageDialog::Kind::save_file;
        dialog.request.proposed_name = std::filesystem::path(*proposed).filename().string();
        return dialog;
    }
    auto folder = option<bool>(options, "directory", false, "true or false");
    if (!folder)
        return std::unexpected(folder.error());
    auto multiple = option<bool>(options, "multiple", false, "true or false");
    if (!multiple)
        return std::unexpected(multiple.error());
    if (*multiple)
        return fail("The open dialog chooses one file or folder");
    dialog.kind = *folder ? PageDialog::Kind::open_folder : PageDialog::Kind::open_file;
    return dialog;
}

void show_page_dialog(Dialogs& dialogs, PageDialog dialog, std::function<void(std::string)> done) {
    auto answer = [done = std::move(done)](std::optional<std::filesystem::path> chosen) {
        done(page_dialog_reply(chosen));
    };
    switch (dialog.kind) {
    case PageDialog::Kind::open_file: return dialogs.open_file(std::move(dialog.request), std::move(answer));
    case PageDialog::Kind::open_folder: return dialogs.open_folder(std::move(dialog.request), std::move(answer));
    case PageDialog::Kind::save_file: return dialogs.save_file(std::move(dialog.request), std::move(answer));
    }
}

std::string page_dialog_reply(const std::optional<std::filesystem::path>& chosen) {
    if (!chosen)
        return reply_value(nullptr);
    const std::string& text = chosen->native();
    if (!core::is_valid_utf8(text))
        return reply_error("path contains invalid UTF-8 characters");
    return reply_value(text);
}

}  // namespace orvane::desktop::host
