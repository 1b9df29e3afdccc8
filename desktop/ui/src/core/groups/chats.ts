// Chats group: the saved chats, the current chat's id and the id counter (the messages of
// the current chat belong to the conversation group).
import { useState } from "react";
import type { SavedChat } from "../chats";

export function useChatsState() {
  const [saved, setSaved] = useState<SavedChat[]>([]);
  const [currentId, setCurrentId] = useState(0);
  const [counter, setCounter] = useState(0);
  return { saved, setSaved, currentId, setCurrentId, counter, setCounter };
}

export type ChatsState = ReturnType<typeof useChatsState>;
