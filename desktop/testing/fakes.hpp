// Recording fakes of the host's interfaces, for headless tests of the command modules: a call
// with its responder and channels, windows, dialogs and the opener. Every fake is thread-safe
// and answers at once on the calling thread.
#pragma once
#include "desktop/host/dialogs.hpp"
#include "desktop/host/invocation.hpp"
#include "desktop/host/window_host.hpp"
#include <deque>
#include <map>
#include <mutex>

namespace orvane::desktop::host::fake {

// What a call answered: the value, or the error text.
struct Reply {
    std::optional<Json> value;
    std::optional<std::string> error;
    std::string value_text;  // the value exactly as the envelope carried it
};

// The answers of one responder (more than one means the exactly-once rule broke).
class ReplyLog {
public:
    void add(const std::string& envelope);
    std::vector<Reply> replies() const;
    std::optional<Reply> only() const;  // the single reply, or none when there is not exactly one
private:
    mutable std::mutex mutex_;
    std::vector<Reply> replies_;
};

class RecordingChannel : public Channel {
public:
    Result<void> send_json_text(std::string json_text) override;
    bool closed() const override;
    void close();  // the page side goes away
    std::vector<Json> messages() const;
    std::vector<std::string> texts() const;  // exactly as sent
private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    bool closed_ = false;
};

// A call as the bridge would deliver it; its channels are RecordingChannels kept by id.
struct FakeCall {
    Invocation call;
    std::shared_ptr<ReplyLog> log;
    std::shared_ptr<std::map<std::uint64_t, std::shared_ptr<RecordingChannel>>> channels;
    std::shared_ptr<RecordingChannel> channel(std::uint64_t id) const;
};
FakeCall make_call(std::string name, Json args, std::string window = "main");
// The argument value that stands for channel `id`.
Json channel_arg(std::uint64_t id);

class FakeDialogs : public Dialogs {
public:
    // Answers for the next dialogs, in order; a dialog without a scripted answer is cancelled.
    // File and folder dialogs take their answers from the one path queue.
    void answer_paths(std::deque<std::optional<std::filesystem::path>> answers);
    void answer_buttons(std::deque<std::optional<std::size_t>> answers);
    // Runs while each message box is shown, before it answers: what happens meanwhile.
    void on_message_box(std::function<void(const MessageBoxRequest&)> hook);

    void open_file(FileDialogRequest request, PathAnswer done) override;
    void open_folder(FileDialogRequest request, PathAnswer done) override;
    void save_file(FileDialogRequest request, PathAnswer done) override;
    void message_box(MessageBoxRequest request, ButtonAnswer done) override;

    std::vector<FileDialogRequest> open_requests() const;
    std::vector<FileDialogRequest> folder_requests() const;
    std::vector<FileDialogRequest> save_requests() const;
    std::vector<MessageBoxRequest> message_requests() const;

private:
    std::optional<std::filesystem::path> next_path();
    void answer_file(std::vector<FileDialogRequest>& log, FileDialogRequest request, PathAnswer done);
    mutable std::mutex mutex_;
    std::deque<std::optional<std::filesystem::path>> paths_;
    std::deque<std::optional<std::size_t>> buttons_;
    std::function<void(const MessageBoxRequest&)> message_hook_;
    std::vector<FileDialogRequest> opens_, folders_, saves_;
    std::vector<MessageBoxRequest> messages_;
};

class RecordingOpener : public Opener {
public:
    Result<void> open_uri(const std::string& uri) override;
    Result<void> open_path(const std::filesystem::path& path) override;
    void refuse_with(std::string error);      // later opens fail with this text
    std::vector<std::string> opened() const;  // uris, and paths as given
private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::optional<std::string> refusal_;
};

// Windows without a screen. Scripts answer from a hook, else from a table (by exact script
// text, else the default answer); events and every request are recorded.
class FakeWindowHost : public WindowHost {
public:
    // Answers an evaluation in place of the table; none keeps the evaluation pending (see
    // `answer_pending`). Called without the fake's lock, so it may drive the fake itself.
    using ScriptHook = std::function<std::optional<ScriptReply>(std::string_view label, const std::string& script)>;
    struct Evaluation {
        std::string label;
        std::string script;
        std::string world;  // empty for the page's own world
    };
    struct Window {
        std::string label;
        std::string title;
        std::string uri;
        bool preview = false;
        bool scripts_enabled = true;
        bool focused = false;
        std::vector<std::string> history;  // "navigate <uri>", "reload", "back", "forward"
        PreviewConfig preview_config;
    };
    struct Event {
        std::string label;
        std::string name;
        Json payload;
    };

    // An error answer reads as a failed script.
    void answer_script(std::string script, Result<std::string> answer);
    void answer_script(std::string script, ScriptReply reply);
    void default_script_answer(Result<std::string> answer);
    void on_script(ScriptHook hook);
    // Answers the evaluations the hook left pending, oldest first; false when there are none.
    bool answer_pending(ScriptReply reply);
    // The addresses that the window's next reads of its current address answer, one per
    // read; the last one stays. Navigating the window drops what is left.
    void script_uris(std::string label, std::deque<std::string> uris);
    void set_cookies(std::string label, std::vector<Cookie> cookies);
    void fail_next(std::string error);  // the next window request fails with this text

    std::optional<Window> window(std::string_view label) const;
    std::vector<std::string> scripts() const;
    std::vector<Evaluation> evaluations() const;
    std::vector<Event> events() const;
    // Window requests across all windows, in order: "create <label>", "destroy <label>",
    // "navigate <label> <uri>", "focus <label>", "reload <label>", "back <label>",
    // "forward <label>".
    std::vector<std::string> journal() const;

    Result<void> create_window(const WindowConfig& config) override;
    Result<void> open_preview(const PreviewConfig& config) override;
    bool has_window(std::string_view label) override;
    Result<void> focus(std::string_view label) override;
    Result<bool> is_visible(std::string_view label) override;
    Result<bool> is_focused(std::string_view label) override;
    Result<void> close(std::string_view label) override;
    void destroy(std::string_view label) override;
    Result<void> navigate(std::string_view label, std::string_view uri) override;
    Result<void> reload(std::string_view label) override;
    Result<void> go_back(std::string_view label) override;
    Result<void> go_forward(std::string_view label) override;
    Result<std::string> current_uri(std::string_view label) override;
    void evaluate_script(std::string_view label, std::string script, std::string world,
                         WorldScriptAnswer done) override;
    void call_async_function(std::string_view label, std::string body, ScriptAnswer done) override;
    void cookies(std::string_view label, std::string uri, CookieAnswer done) override;
    Result<void> emit(std::string_view label, std::string_view event, const Json& payload) override;

private:
    Result<Window*> step(std::string_view label, std::string note);
    ScriptReply script_answer(std::string_view label, std::string script, std::string world);
    mutable std::mutex mutex_;
    std::map<std::string, Window, std::less<>> windows_;
    std::map<std::string, std::deque<std::string>, std::less<>> uris_;
    std::map<std::string, ScriptReply> answers_;
    ScriptReply default_answer_{ScriptReply::Kind::value, "null"};
    ScriptHook hook_;
    std::deque<WorldScriptAnswer> pending_;
    std::vector<Evaluation> evaluations_;
    std::vector<std::string> journal_;
    std::map<std::string, std::vector<Cookie>, std::less<>> cookies_;
    std::optional<std::string> fail_next_;
    std::vector<std::string> scripts_;
    std::vector<Event> events_;
};

}  // namespace orvane::desktop::host::fake
