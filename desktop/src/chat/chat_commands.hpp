// The page's chat commands: `ask` answers a conversation, streaming the text to the page's
// `stream` channel and, on the web-search road, each source list to its `sources` channel;
// `search_quote` asks what a chat with the current settings would cost. Both run whole on
// the blocking pool, each call with its own API client.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::chat {

commands::CommandRows chat_commands();

}  // namespace orvane::desktop::chat
