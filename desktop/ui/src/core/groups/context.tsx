// The page's state groups, each in a context of its own: a view takes the group it shows
// through the group's hook (`useConversationGroup()`, ...) rather than a prop per field. The
// root view provides them from the snapshot of its render, so a view reads the same values
// as the page's actions do after that render.
import { createContext, useContext, type Context, type ReactNode } from "react";
import type { Page } from "../page";

export type GroupName =
  "account" | "capabilities" | "chats" | "composer" | "conversation" | "notices" | "project" | "task";
export type Groups = Pick<Page, GroupName>;

const contexts: { [K in GroupName]: Context<Groups[K] | null> } = {
  account: createContext<Groups["account"] | null>(null),
  capabilities: createContext<Groups["capabilities"] | null>(null),
  chats: createContext<Groups["chats"] | null>(null),
  composer: createContext<Groups["composer"] | null>(null),
  conversation: createContext<Groups["conversation"] | null>(null),
  notices: createContext<Groups["notices"] | null>(null),
  project: createContext<Groups["project"] | null>(null),
  task: createContext<Groups["task"] | null>(null),
};

function useGroup<K extends GroupName>(name: K): Groups[K] {
  const group = useContext(contexts[name]);
  if (group === null) throw new Error(`the ${name} group is read outside the page`);
  return group;
}

export const useAccountGroup = () => useGroup("account");
export const useCapabilitiesGroup = () => useGroup("capabilities");
export const useChatsGroup = () => useGroup("chats");
export const useComposerGroup = () => useGroup("composer");
export const useConversationGroup = () => useGroup("conversation");
export const useNoticesGroup = () => useGroup("notices");
export const useProjectGroup = () => useGroup("project");
export const useTaskGroup = () => useGroup("task");

export function PageGroups({ page, children }: { page: Groups; children: ReactNode }) {
  const names = Object.keys(contexts) as GroupName[];
  return names.reduceRight<ReactNode>((inner, name) => {
    const Provider = contexts[name].Provider as Context<unknown>["Provider"];
    return <Provider value={page[name]}>{inner}</Provider>;
  }, children);
}
