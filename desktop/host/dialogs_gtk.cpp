// Native dialogs on GTK 3. File and folder dialogs are GtkFileChooserNative (the desktop portal where
// there is one, GTK's own chooser otherwise); the save dialog's overwrite question is off
// because the commands refuse existing files themselves. Message boxes are GtkMessageDialog
// with the caller's captions (or GTK's own translated OK and Cancel), modal to the main
// window; one that closes with the focus hands it back to the main window before it answers.
// All are shown without a nested loop: the answer arrives through the response signal.
#include "app_impl_gtk.hpp"
#include "dialogs_gtk.hpp"
#include "settings_pages.hpp"

namespace orvane::desktop::host {
namespace {

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
    case MessageKind::warning: return GTK_MESSAGE_WARNING;
    case MessageKind::question: return GTK_MESSAGE_QUESTION;
    case MessageKind::error: return GTK_MESSAGE_ERROR;
    case MessageKind::info: break;
    }
    return GTK_MESSAGE_INFO;
}

struct FileDialogState {
    GtkFileChooserNative* dialog;
    Dialogs::PathAnswer done;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<FileDialogState> state(static_cast<FileDialogState*>(data));
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(state->dialog);
    state->done(std::move(chosen));
}

struct MessageState {
    Dialogs::ButtonAnswer done;
    std::size_t buttons;
};

// The owner of a box that closed with the focus, waited for until it is active again.
struct FocusReturn {
    GtkWindow* owner;
    Dialogs::ButtonAnswer done;
    std::optional<std::size_t> pressed;
    gint64 deadline;
};

constexpr gint64 kFocusReturnMicroseconds = 500'000;

gboolean on_focus_poll(gpointer data) {
    auto* wait = static_cast<FocusReturn*>(data);
    if (!gtk_window_is_active(wait->owner) && g_get_monotonic_time() < wait->deadline)
        return G_SOURCE_CONTINUE;
    std::unique_ptr<FocusReturn> done(wait);
    g_object_unref(done->owner);
    done->done(done->pressed);
    return G_SOURCE_REMOVE;
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<MessageState> state(static_cast<MessageState*>(data));
    std::optional<std::size_t> pressed;
    if (response >= 0 && std::size_t(response) < state->buttons)
        pressed = std::size_t(response);
    if (response == GTK_RESPONSE_OK)
        pressed = 0;
    if (response == GTK_RESPONSE_CANCEL)
        pressed = 1;
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    const bool had_focus = gtk_window_is_active(GTK_WINDOW(dialog));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (!owner || !had_focus || gtk_window_is_active(owner))
        return state->done(pressed);
    // Closing the box does not make its owner active again (no window manager does it at
    // once, and without one nobody does), so a caller that checks the focus next would find
    // none. The owner is presented and the answer waits until it is active, 500 ms at most.
    gtk_window_present(owner);
    auto* wait = new FocusReturn{GTK_WINDOW(g_object_ref(owner)), std::move(state->done), pressed,
                                 g_get_monotonic_time() + kFocusReturnMicroseconds};
    g_timeout_add(10, on_focus_poll, wait);
}

class GtkDialogs : public Dialogs {
public:
    explicit GtkDialogs(std::weak_ptr<Application::Impl> app) : app_(std::move(app)) {}

    void open_file(FileDialogRequest request, PathAnswer done) override {
        show_file(GTK_FILE_CHOOSER_ACTION_OPEN, std::move(request), std::move(done));
    }
    void open_folder(FileDialogRequest request, PathAnswer done) override {
        request.filters.clear();  // filters would hide folders
        show_file(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::move(request), std::move(done));
    }
    void save_file(FileDialogRequest request, PathAnswer done) override {
        show_file(GTK_FILE_CHOOSER_ACTION_SAVE, std::move(request), std::move(done));
    }

    void message_box(MessageBoxRequest request, ButtonAnswer done) override {
        on_loop(std::move(done), [request = std::move(request)](Application::Impl& app, ButtonAnswer done) {
            GtkWidget* dialog = gtk_message_dialog_new(parent_of(app), GTK_DIALOG_MODAL, message_type(request.kind),
                                                       request.ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_NONE,
                                                       "%s", request.text.c_str());
            gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
            std::vector<std::string> buttons = request.buttons;
            if (request.ok_cancel)
                buttons.clear();
            else if (buttons.empty())
                buttons.push_back("OK");
            for (std::size_t i = 0; i < buttons.size(); ++i)
                gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), gint(i));
            auto* state = new MessageState{std::move(done), buttons.size()};
            g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), state);
            gtk_widget_show(dialog);
        });
    }

private:
    static GtkWindow* parent_of(Application::Impl& app) {
        WebWindow* main = app.find(app.options.main_label);
        return main && main->window ? GTK_WINDOW(main->window) : nullptr;
    }

    // Runs `show` on the loop thread; answers none when the application is gone.
    template <class Answer, class Show>
    void on_loop(Answer done, Show show) {
        auto app = app_.lock();
        if (!app)
            return done(std::nullopt);
        auto shared = std::make_shared<Answer>(std::move(done));
        bool posted = app->thread->post([weak = app_, shared, show = std::move(show)]() mutable {
            if (auto app = weak.lock())
                show(*app, std::move(*shared));
            else
                (*shared)(std::nullopt);
        });
        if (!posted)
            (*shared)(std::nullopt);
    }

    void show_file(GtkFileChooserAction action, FileDialogRequest request, PathAnswer done) {
        on_loop(std::move(done), [action, request = std::move(request)](Application::Impl& app, PathAnswer done) {
            bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
            GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), parent_of(app), action,
                                                                       save ? "_Save" : "_Open", "_Cancel");
            gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
            auto* chooser = GTK_FILE_CHOOSER(dialog);
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
            if (save && !request.proposed_name.empty())
                gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
            for (const auto& filter : request.filters) {
                GtkFileFilter* gtk_filter = gtk_file_filter_new();
                gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
                for (const auto& pattern : filter.patterns)
                    gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
                gtk_file_chooser_add_filter(chooser, gtk_filter);
            }
            auto* state = new FileDialogState{dialog, std::move(done)};
            g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), state);
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
        });
    }

    std::weak_ptr<Application::Impl> app_;
};

class GioOpener : public Opener {
public:
    Result<void> open_uri(const std::string& uri) override {
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
            return {};
        std::string text = error && error->message ? error->message : "The address cannot be opened";
        if (error)
            g_error_free(error);
        return fail(text);
    }

    Result<void> open_settings(std::string_view name) override {
        const SettingsSection* section = find_settings_section(name);
        if (!section)
            return fail(std::string(kUnknownSettingsSection));
        if (auto opened = open_settings_panel(*section))
            return *opened;
        return open_uri(std::string(section->address));
    }

    Result<void> open_path(const std::filesystem::path& path) override {
        GFile* file = g_file_new_for_path(path.c_str());
        char* uri = g_file_get_uri(file);
        auto opened = open_uri(uri);
        g_free(uri);
        g_object_unref(file);
        return opened;
    }
};

}  // namespace

std::shared_ptr<Dialogs> make_gtk_dialogs(std::weak_ptr<Application::Impl> app) {
    return std::make_shared<GtkDialogs>(std::move(app));
}

std::shared_ptr<Opener> make_gio_opener() { return std::make_shared<GioOpener>(); }

}  // namespace orvane::desktop::host
