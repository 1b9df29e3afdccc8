// Everything the root view holds, as one snapshot that the page's actions read. Actions get
// a function answering the latest snapshot, so after an await they see the page as it is
// then, not as it was when they started.
import type { AccountState } from "./groups/account";
import type { Panel } from "./layout";
import type { NoticeState } from "./groups/notices";
import type { ProjectState } from "./groups/project";
import type { StarterChoice, WordCardView } from "./slots";
import type { useTargetState } from "./groups/targets";
import type { ComposerState } from "./groups/composer";
import type { ConversationState } from "./groups/conversation";
import type { ChatsState } from "./groups/chats";
import type { TaskState } from "./groups/task";

export interface Menus {
  settings: boolean;
  help: boolean;
  quick: boolean;
  project: boolean;
}

export interface Page {
  alive(): boolean;
  notices: NoticeState;
  account: AccountState;
  capabilities: { terminal: boolean; voiceTyping: boolean };
  conversation: ConversationState;
  composer: ComposerState;
  chats: ChatsState;
  project: ProjectState;
  task: TaskState;
  targets: ReturnType<typeof useTargetState>;
  panel: Panel | null;
  setPanel(panel: Panel | null): void;
  starter: StarterChoice | null;
  setStarter(choice: StarterChoice | null): void;
  word: WordCardView | null;
  setWord(view: WordCardView | null): void;
  setMenus(update: (menus: Menus) => Menus): void;
  focusComposer(): void;
}

export type GetPage = () => Page;

// Free: nothing runs that navigation would disturb.
export function isFree(page: Page): boolean {
  return !page.conversation.asking && !page.project.busy && !page.project.fileEdited && page.panel !== "notes";
}

// Paths from the back end may use backslashes; the page compares them with slashes.
export const slashed = (path: string) => path.replace(/\\/g, "/");

// A failed request gives its text back to the field. What the user typed meanwhile stays,
// after the failed text and an empty line.
export function restoredText(failed: string, typedMeanwhile: string): string {
  return typedMeanwhile === "" ? failed : `${failed}\n\n${typedMeanwhile}`;
}
