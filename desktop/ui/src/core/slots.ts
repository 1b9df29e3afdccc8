// What the root view offers the cards shown in the conversation and the tool panels. The
// cards and panels live in their own folders (cards/, panels/) and reach the page's state
// only through these services; `App` builds them afresh on every render, so a view reads
// the current values and never keeps a services object across an await.
import type { ReactNode } from "react";
import type { Account, Starter, Workspace } from "../bridge/records";
import type { Attachment, PageMessage, WorkMode } from "./message";
import type { Panel } from "./layout";
import type { NoticeState } from "./groups/notices";
import type { ConnectionTarget } from "./groups/targets";

// What a local exchange adds to the chat as the page's own answer.
export interface LocalAnswer {
  content: string;
  diagnosis?: PageMessage["diagnosis"];
  page?: PageMessage["page"];
}

// A local exchange's work; `current` tells, after an await, whether the page still takes its
// answer.
export type LocalAction = (current: () => boolean) => Promise<LocalAnswer>;

export interface PageServices {
  native: boolean;
  asking: boolean;
  // Not asking, the project not busy, no edited file and the instructions panel not shown.
  free: boolean;
  account: Account | null;
  quotaReached: boolean;
  project: Workspace | null;
  projectBusy: boolean;
  setProjectBusy(busy: boolean): void;
  terminalAvailable: boolean;
  voiceTyping: boolean;
  // The current chat's id: an answer about the chat shows only while that chat does.
  chat: number;

  // The error notice; an empty text clears it.
  showError(text: string): void;
  notices: NoticeState;
  // Makes the text the attachment of the next request (the caller sets the work mode).
  attach(attachment: Attachment): void;
  setWorkMode(mode: WorkMode): void;
  focusComposer(): void;

  connection: ConnectionTarget;
  setConnection(target: ConnectionTarget): void;
  terminalCommand: string;
  setTerminalCommand(command: string): void;
  pointer: { x: string; y: string };
  setPointer(point: { x: string; y: string }): void;
  openPanel(panel: Panel): void;
  closePanel(): void;
  // Closes the starter card and the task panel at the end of the message list.
  closeStarterAndTask(): void;

  // The page answers in the chat itself: `user` is shown as the request, the action's answer
  // (or its failure's text) as the reply, both marked local. Only in native mode, only while
  // not asking; asking is set while the action runs.
  localExchange(user: string, action: LocalAction): void;
  // The follow step as a local exchange: `browser_follow` with the label and the location of
  // the page the link was listed on (null: the page open now), the connection target set to
  // the answer's address, and the answer shown with its page card.
  followLink(user: string, label: string, location: string | null): void;
  // Opens a folder as the project (a worktree handed over by the Git panel).
  openProjectFolder(path: string): void;
  // Takes a project the back end has just created and opened, with a new chat that starts
  // with `messages`.
  adoptProject(workspace: Workspace, messages: PageMessage[]): void;
  // Starts an agent task on `project` with `history` as the chat before it.
  startTask(task: string, mode: "read_only" | "workspace_write", project: string, history: PageMessage[]): void;
}

// The starter card's choice: a starter and the task typed with it (possibly empty).
export interface StarterChoice {
  kind: Starter;
  task: string;
}

export type WordCardKind = "create" | "edit" | "compare";

// The Word card as opened: its form and an optional first text. `generation` rises with
// every opening, so a reopened card starts afresh (use it as the card's key).
export interface WordCardView {
  kind: WordCardKind;
  text?: string;
  generation: number;
}

export interface StarterCardProps {
  choice: StarterChoice;
  setChoice(choice: StarterChoice | null): void;
  services: PageServices;
}

export interface WordCardProps {
  view: WordCardView;
  close(): void;
  services: PageServices;
}

// A card inside a message, after its text: the performance card for `diagnosis`, the page
// card for `page`.
export interface MessageCardProps {
  kind: "diagnosis" | "page";
  message: PageMessage;
  services: PageServices;
}

// An answer's source list (also the live one while an answer streams); `open` shows a
// source through the connection panel.
export interface SourceListProps {
  sources: PageMessage["sources"] & object;
  open(url: string): void;
}

export interface TerminalSlotProps {
  shown: boolean;
  services: PageServices;
}

export type PanelViews = Partial<Record<Panel, ReactNode>>;
