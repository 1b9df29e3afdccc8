// The page half of the bridge. It runs before the page's own scripts, only in the top frame
// of the embedded page, and keeps the view's token in its closure, out of the page's reach.
#include "bridge_protocol.hpp"

namespace orvane::desktop::host {
namespace {

// The token, limit and too-large markers stand in this text once each and are filled in by
// bridge_script. A call goes through `post` as JSON text, and its reply envelope settles the
// promise: `ok` gives the value, otherwise the error text is thrown. `deliver` keys batches by the
// number of their first message, and `next` starts at 0 as the host's queue does: if batch 2
// arrives before a batch of two messages at 0, it waits until `next` reaches 2. A throwing handler
// is logged and the later messages still go out.
constexpr std::string_view kScript = R"js((() => {
  "use strict";
  const token = @TOKEN@;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.orvane;
  if (!handler || window.top !== window || location.protocol !== "orvane:") return;
  // A message longer than the host takes is answered here, before WebKit copies it over:
  // its UTF-8 form has at least as many bytes as the text has UTF-16 units.
  const post = (message) => {
    const text = JSON.stringify(message);
    return text.length > @LIMIT@ ? Promise.resolve(@TOO_LARGE@) : handler.postMessage(text);
  };
  const channels = new Map();
  const listeners = new Map();
  let nextChannel = 1;

  class Channel {
    constructor(onmessage) {
      this.id = nextChannel++;
      this.onmessage = onmessage || null;
      this.next = 0;
      this.pending = new Map();
      channels.set(this.id, this);
    }
    close() {
      if (channels.delete(this.id))
        post({ token, kind: "close", channel: this.id }).catch(() => {});
    }
    toJSON() { return { __orvane_channel__: this.id }; }
  }

  // Batches come in order; the pending map still puts a late one in its place.
  function deliver(id, seq, messages) {
    const channel = channels.get(id);
    if (!channel) return false;
    channel.pending.set(seq, messages);
    for (let batch; (batch = channel.pending.get(channel.next)) !== undefined;) {
      channel.pending.delete(channel.next);
      channel.next += batch.length;
      for (const message of batch) {
        try { if (channel.onmessage) channel.onmessage(message); }
        catch (error) { console.error(error); }
      }
    }
    return true;
  }

  function emit(event, payload) {
    for (const listener of [...(listeners.get(event) || [])]) {
      try { listener(payload); } catch (error) { console.error(error); }
    }
    return true;
  }

  function listen(event, listener) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(listener);
    return () => { const set = listeners.get(event); if (set) set.delete(listener); };
  }

  async function invoke(name, args = {}) {
    const reply = JSON.parse(await post({ token, kind: "invoke", name, args }));
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  // The native open and save dialogs: a path, or null when the user cancelled.
  async function dialog(mode, options) {
    const reply = JSON.parse(await post({ token, kind: "dialog", mode, options: options || {} }));
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  const freeze = (value) => Object.freeze(value);
  const dialogs = freeze({
    open: (options) => dialog("open", options),
    save: (options) => dialog("save", options),
  });
  Object.defineProperty(window, "__ORVANE__", { value: freeze({ invoke, Channel, listen, dialog: dialogs }) });
  Object.defineProperty(window, "__ORVANE_BRIDGE__", { value: freeze({ deliver, emit }) });
})();
)js";

}  // namespace

// Each marker is replaced where it is first found. If one is no longer in the script, find returns
// npos and replace throws std::out_of_range, so the script and the names here must change
// together.
std::string bridge_script(std::string_view token) {
    std::string script(kScript);
    const std::string marker = "@TOKEN@";
    // JSON encoding adds the quotes and escapes, so the token lands in the script as a complete
    // string literal.
    script.replace(script.find(marker), marker.size(), to_json_text(Json(std::string(token))));
    const std::string limit = "@LIMIT@", too_large = "@TOO_LARGE@";
    // The page compares UTF-16 units with this byte limit, so a text with many non-ASCII letters
    // can pass there and still be refused by parse_page_message, which counts bytes.
    script.replace(script.find(limit), limit.size(), std::to_string(kMaxPageMessageBytes));
    // Encoded twice: the envelope is JSON, and it then becomes a string literal, because the page
    // runs JSON.parse on this answer just as on a reply from the host.
    script.replace(script.find(too_large), too_large.size(), to_json_text(Json(reply_error(kPageMessageTooLarge))));
    return script;
}

}  // namespace orvane::desktop::host
