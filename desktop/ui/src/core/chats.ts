// The chats the page keeps in memory: the current one with its id, and the saved ones, newest
// first. Switching saves the current chat (its last messages) when it has any.
import { withExchange, type PageMessage } from "./message";

export interface SavedChat {
  id: number;
  project: string;
  messages: PageMessage[];
}

export interface ChatState {
  saved: SavedChat[];
  currentId: number;
  counter: number;
  messages: PageMessage[];
}

export const KEPT_PER_CHAT = 20;
export const MAX_SAVED_CHATS = 36;

export type ChatTarget = { kind: "saved"; chat: SavedChat } | { kind: "new" } | { kind: "fork" };

// The chats after a switch, or null when the target is the chat shown now. `project` is the
// open project's path, empty without one.
export function switchChat(state: ChatState, target: ChatTarget, project: string): ChatState | null {
  if (target.kind === "saved" && target.chat.id === state.currentId) return null;
  const kept = state.messages.slice(-KEPT_PER_CHAT);
  const current: SavedChat[] = state.messages.length > 0 ? [{ id: state.currentId, project, messages: kept }] : [];
  const targetId = target.kind === "saved" ? target.chat.id : state.counter + 1;
  const saved = [
    ...current,
    ...state.saved.filter((chat) => chat.id !== targetId && chat.id !== state.currentId),
  ].slice(0, MAX_SAVED_CHATS);
  const messages = target.kind === "saved" ? target.chat.messages : target.kind === "fork" ? kept : [];
  return { saved, currentId: targetId, counter: target.kind === "saved" ? state.counter : targetId, messages };
}

// The most recent saved chat of a project ("" for chats without one).
export function latestChat(saved: readonly SavedChat[], project: string): SavedChat | null {
  return saved.find((chat) => chat.project === project) ?? null;
}

// The saved chats with an exchange added to chat `id`, for an answer that arrives after its
// chat was switched away from; a chat no longer kept takes nothing.
export function appendToSaved(saved: readonly SavedChat[], id: number, exchange: readonly PageMessage[]): SavedChat[] {
  return saved.map((chat) => (chat.id === id ? { ...chat, messages: withExchange(chat.messages, exchange) } : chat));
}
