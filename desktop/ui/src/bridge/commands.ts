// The back end's named commands: kind, argument keys with their types, and the answer the
// page reads. Keys are sent exactly as written here; the back end looks them up as sent.
// The build writes this table out as commands.json, and the back end's test compares its
// own command table with it both ways.
import type * as R from "./records.ts";
import { bridge, type NativeChannel } from "./native.ts";

// S: run one after another on the back end's synchronous-command thread, off the window
// thread; A: a task of the async runtime; A-pool: its work runs on the blocking pool.
export type Kind = "S" | "A" | "A-pool";

export type ArgType =
  | "string"
  | "path"
  | "optional string"
  | "boolean"
  | "optional boolean"
  | "u64"
  | "i32"
  | "channel"
  | "object"
  | "messages"
  | "Role"
  | "Mode"
  | "Starter"
  | "NavigationAction"
  | "Job"
  | "FormField"
  | "SshCheck";

interface CommandSpec {
  kind: Kind;
  args: Record<string, ArgType>;
}

const none = {} as const;

export const COMMANDS = {
  account: { kind: "A-pool", args: none },
  apply_edit: { kind: "S", args: { path: "path", expected: "string", original: "string", draft: "string" } },
  ask: {
    kind: "A-pool",
    args: {
      messages: "messages",
      role: "Role",
      model: "optional string",
      searchQuery: "optional string",
      sources: "channel",
      stream: "channel",
    },
  },
  browser_click: { kind: "A", args: { address: "string", label: "string" } },
  browser_excerpt: { kind: "A", args: none },
  browser_fill: { kind: "A", args: { address: "string", field: "FormField", value: "string" } },
  browser_fill_named: { kind: "A", args: { label: "string", value: "string" } },
  browser_focus: { kind: "S", args: none },
  browser_follow: { kind: "A", args: { location: "optional string", label: "string" } },
  browser_forms: { kind: "A", args: none },
  browser_navigation: { kind: "A", args: { action: "NavigationAction" } },
  browser_read: { kind: "A", args: { address: "optional string" } },
  check_veltra_update: { kind: "A-pool", args: none },
  click_pointer: { kind: "A-pool", args: { x: "i32", y: "i32" } },
  close_workspace: { kind: "S", args: none },
  connect: { kind: "A-pool", args: none },
  create_project_notes: { kind: "S", args: { text: "string" } },
  create_workspace: { kind: "A-pool", args: { path: "path", starter: "Starter" } },
  forget_workspace: { kind: "A-pool", args: { path: "path" } },
  git_add_origin: { kind: "A", args: { project: "path", address: "string" } },
  git_check: { kind: "A", args: { address: "string", signIn: "boolean" } },
  git_create_worktree: { kind: "A-pool", args: { project: "path", name: "string" } },
  git_overview: { kind: "A", args: { project: "path" } },
  git_review: { kind: "A", args: { project: "path" } },
  git_worktrees: { kind: "A-pool", args: { project: "path" } },
  inspect_ssh: { kind: "A", args: { host: "string", check: "SshCheck" } },
  install_npm: { kind: "A", args: { project: "path" } },
  logout: { kind: "A-pool", args: none },
  mcp_call: { kind: "A-pool", args: { connection: "u64", tool: "string", arguments: "object" } },
  mcp_connect: { kind: "A-pool", args: { address: "string", token: "optional string" } },
  mcp_disconnect: { kind: "A-pool", args: { connection: "u64" } },
  mcp_read: { kind: "A-pool", args: { connection: "u64", uri: "string" } },
  model_choices: { kind: "A-pool", args: none },
  move_pointer: { kind: "S", args: { x: "i32", y: "i32" } },
  npm_available: { kind: "S", args: none },
  open_project_html: { kind: "A-pool", args: { project: "path" } },
  open_recent_workspace: { kind: "A-pool", args: { path: "path" } },
  open_site: { kind: "S", args: { address: "string" } },
  open_system_settings: { kind: "S", args: { section: "string" } },
  open_word: { kind: "A-pool", args: none },
  open_workspace: { kind: "A-pool", args: { path: "path" } },
  pointer_click_available: { kind: "S", args: none },
  poll_login: { kind: "A-pool", args: none },
  preview_site: { kind: "A", args: { address: "string", interactive: "optional boolean" } },
  read_file: { kind: "S", args: { path: "path" } },
  read_project_notes: { kind: "S", args: none },
  recent_workspaces: { kind: "A-pool", args: none },
  run_terminal: { kind: "A-pool", args: { script: "string", mode: "Mode", output: "channel" } },
  save_browser_file: {
    kind: "A-pool",
    args: { address: "string", destination: "path", browserSession: "optional boolean" },
  },
  save_veltra_update: { kind: "A-pool", args: { version: "string", destination: "path" } },
  save_word: { kind: "A-pool", args: { text: "string" } },
  search_quote: { kind: "A-pool", args: { role: "Role", model: "optional string", webSearch: "boolean" } },
  ssh_available: { kind: "S", args: none },
  ssh_preview_file: {
    kind: "A-pool",
    args: { host: "string", remote: "string", project: "path", file: "path" },
  },
  start_agent: { kind: "A-pool", args: { job: "Job", role: "Role", model: "optional string", events: "channel" } },
  start_voice_typing: { kind: "S", args: none },
  stop_agent: { kind: "S", args: none },
  task_accept: {
    kind: "A-pool",
    args: { project: "path", id: "u64", file: "path", base: "optional string", text: "string" },
  },
  task_git: { kind: "A", args: { project: "path", id: "u64" } },
  task_proposal: { kind: "A-pool", args: { project: "path", id: "u64", file: "path" } },
  task_reject: { kind: "A-pool", args: { project: "path", id: "u64", file: "path" } },
  task_snapshot: { kind: "A-pool", args: { project: "path" } },
  task_test: { kind: "A-pool", args: { project: "path", id: "u64", script: "string" } },
  terminal_available: { kind: "S", args: none },
  undo_edit: { kind: "S", args: none },
  voice_typing_available: { kind: "S", args: none },
  windows_change_power: { kind: "A-pool", args: { expected: "string", target: "string" } },
  windows_diagnose: { kind: "A", args: none },
} as const satisfies Record<string, CommandSpec>;

export type CommandName = keyof typeof COMMANDS;

// What each channel argument carries, message by message.
export interface ChannelMessages {
  stream: string;
  sources: R.WebSource[];
  events: R.AgentEvent;
  output: string;
}

interface ArgValues {
  string: string;
  path: string;
  "optional string": string | null;
  boolean: boolean;
  "optional boolean": boolean | null;
  u64: number;
  i32: number;
  object: Record<string, unknown>;
  messages: R.Message[];
  Role: R.Role;
  Mode: R.Mode;
  Starter: R.Starter;
  NavigationAction: R.NavigationAction;
  Job: R.Job;
  FormField: R.FormField;
  SshCheck: R.SshCheck;
}

type Spec<N extends CommandName> = (typeof COMMANDS)[N]["args"];
type Optional = "optional string" | "optional boolean";
type ValueOf<K, T> = T extends "channel"
  ? NativeChannel<K extends keyof ChannelMessages ? ChannelMessages[K] : never>
  : T extends keyof ArgValues
    ? ArgValues[T]
    : never;

// Optional types may be left out: the back end reads a missing key as null.
export type Args<N extends CommandName> = {
  [K in keyof Spec<N> as Spec<N>[K] extends Optional ? never : K]: ValueOf<K, Spec<N>[K]>;
} & {
  [K in keyof Spec<N> as Spec<N>[K] extends Optional ? K : never]?: ValueOf<K, Spec<N>[K]>;
};

export interface Results {
  account: R.Account;
  apply_edit: null;
  ask: R.Answer;
  browser_click: null;
  browser_excerpt: R.BrowserExcerpt;
  browser_fill: null;
  browser_fill_named: boolean;
  browser_focus: null;
  browser_follow: R.BrowserPage;
  browser_forms: { address: string; fields: R.FormField[] };
  browser_navigation: null;
  browser_read: R.BrowserPage;
  check_veltra_update: R.UpdateCheck;
  click_pointer: boolean;
  close_workspace: null;
  connect: R.LoginStart;
  create_project_notes: null;
  create_workspace: R.Workspace;
  forget_workspace: null;
  git_add_origin: null;
  git_check: null;
  git_create_worktree: R.WorktreeInfo;
  git_overview: R.GitOverview;
  git_review: R.GitReview;
  git_worktrees: R.WorktreeInfo[];
  inspect_ssh: R.SshResult;
  install_npm: null;
  logout: null;
  mcp_call: R.McpCallResult | null;
  mcp_connect: R.McpConnection;
  mcp_disconnect: null;
  mcp_read: R.McpText;
  model_choices: R.ModelChoice[];
  move_pointer: null;
  npm_available: boolean;
  open_project_html: null;
  open_recent_workspace: R.Workspace;
  open_site: null;
  open_system_settings: null;
  open_word: R.WordDocument | null;
  open_workspace: R.Workspace;
  pointer_click_available: boolean;
  poll_login: R.LoginPoll;
  preview_site: null;
  read_file: R.FileText;
  read_project_notes: R.FileText | null;
  recent_workspaces: R.RecentWorkspace[];
  run_terminal: R.TerminalResult;
  save_browser_file: null;
  save_veltra_update: null;
  save_word: string | null;
  search_quote: R.SearchQuote;
  ssh_available: boolean;
  ssh_preview_file: R.SshPreview;
  start_agent: R.AgentResult;
  start_voice_typing: null;
  stop_agent: null;
  task_accept: R.TaskSnapshot;
  task_git: R.GitReview;
  task_proposal: R.TaskProposal;
  task_reject: R.TaskSnapshot;
  task_snapshot: R.TaskSnapshot | null;
  task_test: R.TaskTestResult;
  terminal_available: boolean;
  undo_edit: R.UndoResult;
  voice_typing_available: boolean;
  windows_change_power: R.PowerStatus | null;
  windows_diagnose: R.PowerDiagnosis;
}

// Calls a command; rejects with the back end's failure (see errorText for the shown text).
export function call<N extends CommandName>(
  name: N,
  ...args: keyof Spec<N> extends never ? [] : [Args<N>]
): Promise<Results[N]> {
  if (!bridge) return Promise.reject(new Error("Veltra is not running inside the desktop program"));
  return bridge.invoke(name, (args[0] ?? {}) as Record<string, unknown>) as Promise<Results[N]>;
}

// The table as data, for the build's commands.json.
export function contract() {
  return {
    commands: Object.entries(COMMANDS).map(([name, spec]) => ({
      name,
      kind: spec.kind,
      args: Object.entries(spec.args).map(([key, type]) => ({ key, type, required: !type.startsWith("optional") })),
    })),
  };
}
