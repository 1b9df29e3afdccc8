import type { Change } from "../core/change";

// What a successful sign-out forgets of the signed-in user's work beside the composer's own
// settings: the saved chats, the chat shown with its sources, usage and attachment, and the
// task's panel, steps and summary. The project stays.
export const signedOut: Change = {
  chats: { saved: [] },
  conversation: { messages: [], liveSources: null, usage: null, attachment: null },
  task: { panelShown: false, summary: "", steps: [] },
};
