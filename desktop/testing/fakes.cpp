/*
 * Records what command code asks of the host's windows, dialogs, opener and channels, and plays
 * back answers a test has scripted. Answers are queued or tabled before the command runs, because
 * a request is answered inside the call that makes it; only a script hook can hold one back for
 * later. Recorded state sits behind one mutex per object, and the readers return copies, so a test
 * may look while runtime threads still work. Answer callbacks run with that mutex released, since
 * they may start the next request on the same fake.
 */
#include "fakes.hpp"

namespace orvane::desktop::host::fake {

// An envelope that isn't JSON throws here, before anything is recorded.
void ReplyLog::add(const std::string& envelope) {
    Json reply = Json::parse(envelope);
    // The value's own text: what follows the first "value": of a value envelope.
    constexpr std::string_view kValuePrefix = R"({"ok":true,"value":)";
    // The slice is textual and drops the envelope's closing brace: for {"ok":true,"value":12} the
    // prefix is 19 of 22 characters, so 22 - 19 - 1 = 2 are kept, "12". An envelope spaced or
    // ordered differently still parses, but leaves value_text empty.
    std::string text = envelope.starts_with(kValuePrefix)
                           ? envelope.substr(kValuePrefix.size(), envelope.size() - kValuePrefix.size() - 1)
                           : std::string();
    std::lock_guard lock(mutex_);
    if (reply.at("ok").get<bool>())
        replies_.push_back({reply.at("value"), std::nullopt, std::move(text)});
    else
        replies_.push_back({std::nullopt, reply.at("error").get<std::string>(), {}});
}

std::vector<Reply> ReplyLog::replies() const {
    std::lock_guard lock(mutex_);
    return replies_;
}

// No answer and two answers both give none; replies() tells them apart.
std::optional<Reply> ReplyLog::only() const {
    std::lock_guard lock(mutex_);
    if (replies_.size() != 1)
        return std::nullopt;
    return replies_.front();
}

// The closed check and the append share one lock, so no text is recorded once close() has
// returned.
Result<void> RecordingChannel::send_json_text(std::string json_text) {
    std::lock_guard lock(mutex_);
    if (closed_)
        return fail("channel closed");
    texts_.push_back(std::move(json_text));
    return {};
}

bool RecordingChannel::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void RecordingChannel::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

// Takes no lock itself, because texts() does and the mutex isn't recursive. The copies are parsed
// afterwards, so a text that isn't JSON throws here and not in the sender.
std::vector<Json> RecordingChannel::messages() const {
    std::vector<Json> messages;
    for (const auto& text : texts())
        messages.push_back(Json::parse(text));
    return messages;
}

std::vector<std::string> RecordingChannel::texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

// Needs no lock: the map is filled in make_call and only looked up afterwards.
std::shared_ptr<RecordingChannel> FakeCall::channel(std::uint64_t id) const {
    auto it = channels->find(id);
    return it == channels->end() ? nullptr : it->second;
}

// Looks for channels among the top-level arguments only. Two arguments with the same id share one
// channel, since emplace keeps the first.
FakeCall make_call(std::string name, Json args, std::string window) {
    FakeCall fake;
    fake.log = std::make_shared<ReplyLog>();
    fake.channels = std::make_shared<std::map<std::uint64_t, std::shared_ptr<RecordingChannel>>>();
    fake.call.name = std::move(name);
    fake.call.args = std::move(args);
    fake.call.window = std::move(window);
    // The responder shares ownership of the log, so answers can still be recorded and read after
    // the invocation has been moved into a dispatcher.
    fake.call.responder = Responder([log = fake.log](std::string envelope) { log->add(envelope); });
    // Channels are made when the test builds the call, so the test holds them before the
    // command runs, as the page does.
    for (auto& [key, value] : fake.call.args.items())
        if (auto id = channel_id(fake.call.args, key))
            fake.channels->emplace(*id, std::make_shared<RecordingChannel>());
    // Opening an id hands out the very object the test holds, however often it is opened. An id
    // that wasn't in the arguments fails with the same text as a send on a closed channel.
    fake.call.open_channel = [channels = fake.channels](std::uint64_t id) -> Result<ChannelPtr> {
        auto it = channels->find(id);
        if (it == channels->end())
            return fail("channel closed");
        return ChannelPtr(it->second);
    };
    return fake;
}

// The inner braces are one key and value pair, so id 7 gives an object with the single member
// kChannelKey: 7.
Json channel_arg(std::uint64_t id) { return Json{{std::string(kChannelKey), id}}; }

// --- dialogs and opener ----------------------------------------------------------------------

void FakeDialogs::answer_paths(std::deque<std::optional<std::filesystem::path>> answers) {
    // Replaces the queue, so answers left over from an earlier script are dropped.
    std::lock_guard lock(mutex_);
    paths_ = std::move(answers);
}

void FakeDialogs::answer_buttons(std::deque<std::optional<std::size_t>> answers) {
    std::lock_guard lock(mutex_);
    buttons_ = std::move(answers);
}

// Called with the lock held. A queued none is a scripted cancel and uses up its place: with {none,
// "/a"} the first dialog is cancelled and the second gets "/a".
std::optional<std::filesystem::path> FakeDialogs::next_path() {
    if (paths_.empty())
        return std::nullopt;
    auto answer = paths_.front();
    paths_.pop_front();
    return answer;
}

// `log` is one of this object's own request lists, so it may be touched only under the lock.
void FakeDialogs::answer_file(std::vector<FileDialogRequest>& log, FileDialogRequest request, PathAnswer done) {
    std::unique_lock lock(mutex_);
    log.push_back(std::move(request));
    auto answer = next_path();
    // `done` may open another dialog, which would deadlock if the lock were still held.
    lock.unlock();
    done(answer);
}

void FakeDialogs::open_file(FileDialogRequest request, PathAnswer done) {
    answer_file(opens_, std::move(request), std::move(done));
}

void FakeDialogs::open_folder(FileDialogRequest request, PathAnswer done) {
    answer_file(folders_, std::move(request), std::move(done));
}

void FakeDialogs::save_file(FileDialogRequest request, PathAnswer done) {
    answer_file(saves_, std::move(request), std::move(done));
}

void FakeDialogs::on_message_box(std::function<void(const MessageBoxRequest&)> hook) {
    std::lock_guard lock(mutex_);
    message_hook_ = std::move(hook);
}

// The answer is taken off the queue before the hook runs, so a hook that calls answer_buttons
// changes later boxes, not this one.
void FakeDialogs::message_box(MessageBoxRequest request, ButtonAnswer done) {
    std::unique_lock lock(mutex_);
    messages_.push_back(request);
    auto hook = message_hook_;
    std::optional<std::size_t> answer;
    if (!buttons_.empty()) {
        answer = buttons_.front();
        buttons_.pop_front();
    }
    // The request is already recorded at this point, so the hook can find it in
    // message_requests().
    lock.unlock();
    if (hook)
        hook(request);
    done(answer);
}

std::vector<FileDialogRequest> FakeDialogs::open_requests() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

std::vector<FileDialogRequest> FakeDialogs::folder_requests() const {
    std::lock_guard lock(mutex_);
    return folders_;
}

std::vector<FileDialogRequest> FakeDialogs::save_requests() const {
    std::lock_guard lock(mutex_);
    return saves_;
}

std::vector<MessageBoxRequest> FakeDialogs::message_requests() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

// A refused address is not recorded, and the refusal stays in force for later opens.
Result<void> RecordingOpener::open_uri(const std::string& uri) {
    std::lock_guard lock(mutex_);
    if (refusal_)
        return fail(*refusal_);
    opened_.push_back(uri);
    return {};
}

// Sharing open_uri puts paths and addresses in one list, in call order, under one refusal.
Result<void> RecordingOpener::open_path(const std::filesystem::path& path) { return open_uri(path.string()); }

void RecordingOpener::refuse_with(std::string error) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(error);
}

std::vector<std::string> RecordingOpener::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

// --- windows ---------------------------------------------------------------------------------

namespace {

ScriptReply reply_of(Result<std::string> answer) {
    if (answer)
        return {ScriptReply::Kind::value, std::move(*answer)};
    return {ScriptReply::Kind::failed, std::move(answer.error().text)};
}

}  // namespace

// Leaves the locking to the other overload; locking here as well would deadlock.
void FakeWindowHost::answer_script(std::string script, Result<std::string> answer) {
    answer_script(std::move(script), reply_of(std::move(answer)));
}

// A second answer for the same script text replaces the first.
void FakeWindowHost::answer_script(std::string script, ScriptReply reply) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(std::move(script), std::move(reply));
}

// Until this is called, a script not in the table answers with the text "null".
void FakeWindowHost::default_script_answer(Result<std::string> answer) {
    std::lock_guard lock(mutex_);
    default_answer_ = reply_of(std::move(answer));
}

// An evaluation uses the hook it found at its start. An empty function turns the hook off again.
void FakeWindowHost::on_script(ScriptHook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

// Answers one evaluation per call, whichever window it came from, so two pending ones need two
// calls.
bool FakeWindowHost::answer_pending(ScriptReply reply) {
    std::unique_lock lock(mutex_);
    if (pending_.empty())
        return false;
    WorldScriptAnswer done = std::move(pending_.front());
    pending_.pop_front();
    // `done` may evaluate another script, which takes the lock and can add to `pending_`.
    lock.unlock();
    done(std::move(reply));
    return true;
}

// The window needn't exist yet, and an empty list counts as no script at all.
void FakeWindowHost::script_uris(std::string label, std::deque<std::string> uris) {
    std::lock_guard lock(mutex_);
    uris_.insert_or_assign(std::move(label), std::move(uris));
}

std::vector<FakeWindowHost::Evaluation> FakeWindowHost::evaluations() const {
    std::lock_guard lock(mutex_);
    return evaluations_;
}

std::vector<std::string> FakeWindowHost::journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

void FakeWindowHost::set_cookies(std::string label, std::vector<Cookie> cookies) {
    std::lock_guard lock(mutex_);
    cookies_.insert_or_assign(std::move(label), std::move(cookies));
}

// Holds one error, so a second call before it is used replaces the first. Reads such as
// is_visible, current_uri and script evaluations use it up too; has_window and destroy don't.
void FakeWindowHost::fail_next(std::string error) {
    std::lock_guard lock(mutex_);
    fail_next_ = std::move(error);
}

// Bypasses step(), so looking at a window never uses up a scripted failure.
std::optional<FakeWindowHost::Window> FakeWindowHost::window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> FakeWindowHost::scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
}

std::vector<FakeWindowHost::Event> FakeWindowHost::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// Called with the lock held: the scripted failure, a missing window, or the window.
Result<FakeWindowHost::Window*> FakeWindowHost::step(std::string_view label, std::string note) {
    // Checked before the lookup, so a request for an unknown label also uses up the failure. The
    // exchange empties the slot as it takes the text.
    if (fail_next_)
        return fail(std::exchange(fail_next_, std::nullopt).value());
    auto it = windows_.find(label);
    if (it == windows_.end())
        return fail("No window labelled " + std::string(label));
    if (!note.empty())
        it->second.history.push_back(std::move(note));
    // The pointer is good only while the caller keeps the lock and the window stays in the map.
    return &it->second;
}

Result<void> FakeWindowHost::create_window(const WindowConfig& config) {
    std::lock_guard lock(mutex_);
    if (fail_next_)
        return fail(std::exchange(fail_next_, std::nullopt).value());
    if (windows_.contains(config.label))
        return fail("A window labelled " + config.label + " already exists");
    windows_[config.label] = Window{config.label, config.title, "orvane://app/" + config.page};
    return {};
}

Result<void> FakeWindowHost::open_preview(const PreviewConfig& config) {
    std::lock_guard lock(mutex_);
    if (fail_next_)
        return fail(std::exchange(fail_next_, std::nullopt).value());
    if (windows_.contains(config.label))
        return fail("A window labelled " + config.label + " already exists");
    // The values are positional and must follow the member order of Window: preview,
    // scripts_enabled, focused, history, then the config.
    windows_[config.label] =
        Window{config.label, config.title, config.uri, true, config.scripts_enabled, false, {}, config};
    journal_.push_back("create " + config.label);
    return {};
}

bool FakeWindowHost::has_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    return windows_.contains(label);
}

Result<void> FakeWindowHost::focus(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "");
    if (!window)
        return std::unexpected(window.error());
    // At most one window has the focus. step() has succeeded by now, so a failed request leaves
    // the earlier focus alone.
    for (auto& [name, other] : windows_)
        other.focused = false;
    (*window)->focused = true;
    journal_.push_back("focus " + std::string(label));
    return {};
}

// A window counts as visible for as long as it exists.
Result<bool> FakeWindowHost::is_visible(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "");
    if (!window)
        return std::unexpected(window.error());
    return true;
}

Result<bool> FakeWindowHost::is_focused(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "");
    if (!window)
        return std::unexpected(window.error());
    return (*window)->focused;
}

Result<void> FakeWindowHost::close(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "");
    if (!window)
        return std::unexpected(window.error());
    // step() has just found the label under this same lock, so the iterator is valid. Scripted
    // addresses and cookies are kept by label and outlive the window.
    windows_.erase(windows_.find(label));
    return {};
}

// Journals the request even when there is no such window, and can't fail.
void FakeWindowHost::destroy(std::string_view label) {
    std::lock_guard lock(mutex_);
    journal_.push_back("destroy " + std::string(label));
    if (auto it = windows_.find(label); it != windows_.end())
        windows_.erase(it);
}

Result<void> FakeWindowHost::navigate(std::string_view label, std::string_view uri) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "navigate " + std::string(uri));
    if (!window)
        return std::unexpected(window.error());
    (*window)->uri = uri;
    // Without this, the next current_uri would overwrite the new address with a scripted one meant
    // for the old page.
    uris_.erase(std::string(label));
    journal_.push_back("navigate " + std::string(label) + " " + std::string(uri));
    return {};
}

Result<void> FakeWindowHost::reload(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "reload");
    if (!window)
        return std::unexpected(window.error());
    journal_.push_back("reload " + std::string(label));
    return {};
}

// Only the request is noted; the address stays. A test that wants it to change scripts it with
// script_uris.
Result<void> FakeWindowHost::go_back(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "back");
    if (!window)
        return std::unexpected(window.error());
    journal_.push_back("back " + std::string(label));
    return {};
}

Result<void> FakeWindowHost::go_forward(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "forward");
    if (!window)
        return std::unexpected(window.error());
    journal_.push_back("forward " + std::string(label));
    return {};
}

Result<std::string> FakeWindowHost::current_uri(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "");
    if (!window)
        return std::unexpected(window.error());
    // With {a, b} scripted, the first read gives a and later reads give b. The address is also
    // stored in the window, so window() shows the one last read.
    if (auto scripted = uris_.find(label); scripted != uris_.end() && !scripted->second.empty()) {
        (*window)->uri = scripted->second.front();
        if (scripted->second.size() > 1)
            scripted->second.pop_front();
    }
    return (*window)->uri;
}

// Shared by both ways of running a script. A missing window or scripted failure returns as refused
// before anything is recorded.
ScriptReply FakeWindowHost::script_answer(std::string_view label, std::string script, std::string world) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "");
    if (!window)
        return {ScriptReply::Kind::refused, window.error().text};
    auto it = answers_.find(script);
    ScriptReply answer = it != answers_.end() ? it->second : default_answer_;
    evaluations_.push_back({std::string(label), script, std::move(world)});
    scripts_.push_back(std::move(script));
    return answer;
}

// The hook is copied out so that it can run without the lock and call this fake itself.
void FakeWindowHost::evaluate_script(std::string_view label, std::string script, std::string world,
                                     WorldScriptAnswer done) {
    ScriptHook hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
    }
    if (!hook)
        return done(script_answer(label, std::move(script), std::move(world)));
    // Run even with a hook, to record the script and check the window; unless it is a refusal, the
    // table's answer is dropped. A refusal scripted in the table therefore also bypasses the hook.
    ScriptReply table = script_answer(label, script, std::move(world));
    if (table.kind == ScriptReply::Kind::refused)
        return done(std::move(table));
    std::optional<ScriptReply> reply = hook(label, script);
    if (reply)
        return done(std::move(*reply));
    // Queued only after the hook has returned, so answer_pending called from inside the hook can't
    // reach this evaluation.
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(done));
}

// Uses the same table and records as evaluate_script, with an empty world, but never asks the
// hook.
void FakeWindowHost::call_async_function(std::string_view label, std::string body, ScriptAnswer done) {
    done(script_answer(label, std::move(body), {}).result());
}

// The address is ignored: a window has one cookie list for all of them, and none set gives an
// empty list, not an error.
void FakeWindowHost::cookies(std::string_view label, std::string, CookieAnswer done) {
    std::unique_lock lock(mutex_);
    auto window = step(label, "");
    if (!window) {
        lock.unlock();
        return done(std::unexpected(window.error()));
    }
    auto it = cookies_.find(label);
    std::vector<Cookie> cookies = it == cookies_.end() ? std::vector<Cookie>{} : it->second;
    lock.unlock();
    done(std::move(cookies));
}

// An event for a missing window fails and isn't recorded.
Result<void> FakeWindowHost::emit(std::string_view label, std::string_view event, const Json& payload) {
    std::lock_guard lock(mutex_);
    auto window = step(label, "");
    if (!window)
        return std::unexpected(window.error());
    events_.push_back({std::string(label), std::string(event), payload});
    return {};
}

}  // namespace orvane::desktop::host::fake
