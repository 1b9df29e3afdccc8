#include "dialogs.hpp"
#include "settings_pages.hpp"
#include "unfinished_job.hpp"
#include <future>
#include <memory>

namespace orvane::desktop::host {
namespace {

template <class T, class Show>
Result<T> wait_for(Show show) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    // Only the callback holds the promise: a service that drops it unanswered breaks it, and
    // the waiter gets the error instead of waiting forever. To the user that is a job that
    // ended without a result, whichever command showed the dialog.
    show([promise = std::move(promise)](T answer) { promise->set_value(std::move(answer)); });
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fail(std::string(kJobUnfinished));
    }
}

}  // namespace

Result<std::optional<std::filesystem::path>> wait_open_file(Dialogs& dialogs, FileDialogRequest request) {
    using Answer = std::optional<std::filesystem::path>;
    return wait_for<Answer>([&](auto done) { dialogs.open_file(std::move(request), done); });
}

Result<std::optional<std::filesystem::path>> wait_open_folder(Dialogs& dialogs, FileDialogRequest request) {
    using Answer = std::optional<std::filesystem::path>;
    return wait_for<Answer>([&](auto done) { dialogs.open_folder(std::move(request), done); });
}

Result<std::optional<std::filesystem::path>> wait_save_file(Dialogs& dialogs, FileDialogRequest request) {
    using Answer = std::optional<std::filesystem::path>;
    return wait_for<Answer>([&](auto done) { dialogs.save_file(std::move(request), done); });
}

Result<std::optional<std::size_t>> wait_message_box(Dialogs& dialogs, MessageBoxRequest request) {
    using Answer = std::optional<std::size_t>;
    return wait_for<Answer>([&](auto done) { dialogs.message_box(std::move(request), done); });
}

Result<void> Opener::open_settings(std::string_view name) {
    const SettingsSection* section = find_settings_section(name);
    if (!section)
        return fail(std::string(kUnknownSettingsSection));
    return open_uri(std::string(section->address));
}

}  // namespace orvane::desktop::host
