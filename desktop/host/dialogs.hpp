// Native dialogs: file open and save dialogs and message boxes, owned by the main window.
// Methods may be called from any thread; the dialog is shown on the window thread and the
// callback runs there once the user has answered. Pool threads use the waiting forms below.
#pragma once
#include "core/result.hpp"
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::host {

struct FileFilter {
    std::string name;                   // "Документы Word"
    std::vector<std::string> patterns;  // "*.docx"
};

struct FileDialogRequest {
    std::string title;
    std::vector<FileFilter> filters;
    std::string proposed_name;  // save dialog: the name offered
};

enum class MessageKind { info, warning, question, error };

struct MessageBoxRequest {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;  // captions, first to last; at least one
    MessageKind kind = MessageKind::info;
    // The platform's own OK and Cancel, in its language, instead of `buttons`: OK answers 0,
    // Cancel 1.
    bool ok_cancel = false;
};

class Dialogs {
public:
    using PathAnswer = std::function<void(std::optional<std::filesystem::path>)>;
    using ButtonAnswer = std::function<void(std::optional<std::size_t>)>;
    virtual ~Dialogs() = default;

    // The chosen file, or none when the user cancelled.
    virtual void open_file(FileDialogRequest request, PathAnswer done) = 0;
    // The chosen folder, or none when the user cancelled. Only `title` of the request counts.
    virtual void open_folder(FileDialogRequest request, PathAnswer done) = 0;
    // The chosen name. The dialog asks nothing about an existing file: callers refuse those.
    virtual void save_file(FileDialogRequest request, PathAnswer done) = 0;
    // The index of the button pressed, or none when the box was dismissed.
    virtual void message_box(MessageBoxRequest request, ButtonAnswer done) = 0;
};

// Waiting forms for blocking-pool threads (never the window thread). A dialog that goes away
// without an answer yields an error.
Result<std::optional<std::filesystem::path>> wait_open_file(Dialogs& dialogs, FileDialogRequest request);
Result<std::optional<std::filesystem::path>> wait_open_folder(Dialogs& dialogs, FileDialogRequest request);
Result<std::optional<std::filesystem::path>> wait_save_file(Dialogs& dialogs, FileDialogRequest request);
Result<std::optional<std::size_t>> wait_message_box(Dialogs& dialogs, MessageBoxRequest request);

// Hands addresses and files to the system's default handler.
class Opener {
public:
    virtual ~Opener() = default;
    virtual Result<void> open_uri(const std::string& uri) = 0;
    virtual Result<void> open_path(const std::filesystem::path& path) = 0;
    // One of the system's settings sections (settings_pages.hpp); "Раздел настроек не
    // поддерживается" for any other name. Here the section's address goes to open_uri.
    virtual Result<void> open_settings(std::string_view section);
};

}  // namespace orvane::desktop::host
