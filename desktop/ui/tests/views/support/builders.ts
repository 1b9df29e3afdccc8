// Answers of the back end with its own keys, filled with plain values a test can override.
import type {
  Account,
  AccountLimits,
  GitOverview,
  GitRemote,
  McpConnection,
  LoginPoll,
  LoginStart,
  ModelChoice,
  RecentWorkspace,
  SearchQuote,
  TaskSnapshot,
  UpdateCheck,
  Workspace,
} from "../../../src/bridge/records";

export function limits(over: Partial<AccountLimits> = {}): AccountLimits {
  return { rpm: 20, daily_requests: 100, concurrent_streams: 2, max_input_chars: 200_000, max_file_mb: 5, ...over };
}

export function account(over: Partial<Account> = {}): Account {
  return {
    balance_kopecks: 125_000,
    plan: "pro",
    plan_title: "Про",
    daily_spent_kopecks: 1_200,
    daily_requests_used: 12,
    limits: limits(),
    ...over,
  };
}

export const loginStart = (code = "WXYZ-1234", interval = 5): LoginStart => ({ code, interval });
export const waiting = (interval: number): LoginPoll => ({ state: "waiting", interval });
export const ready = (value: Account = account()): LoginPoll => ({ state: "ready", account: value });

export function updateCheck(available: string | null, current = "0.1.13"): UpdateCheck {
  return {
    current,
    available: available === null ? null : { version: available, file: `orvane-veltra-${available}-setup.exe` },
  };
}

export const recent = (...paths: string[]): RecentWorkspace[] =>
  paths.map((path) => ({ path, label: path.split("/").pop() ?? path }));

export function gitRemote(over: Partial<GitRemote> = {}): GitRemote {
  return { name: "origin", address: "https://example.org/team/site.git", site: null, browser_login: false, ...over };
}

export function gitOverview(over: Partial<GitOverview> = {}): GitOverview {
  return { found: true, remotes: [gitRemote()], has_origin: true, credential_manager: false, ...over };
}

export function mcpConnection(connection: number, over: Partial<McpConnection> = {}): McpConnection {
  return {
    connection,
    protocol: "2025-06-18",
    resources: [
      { uri: "file:///notes.md", name: "Заметки", description: null },
      { uri: "file:///plan.md", name: "План", description: "план работ" },
    ],
    tools: [
      { name: "echo", description: "Повторяет текст", input_schema: { type: "object" } },
      { name: "add", description: null, input_schema: null },
    ],
    truncated: false,
    ...over,
  };
}

export const modelChoice = (code: string, title = code, vendor_note = ""): ModelChoice => ({
  code,
  title,
  price_kopecks: 150,
  vendor_note,
});

export function searchQuote(over: Partial<SearchQuote> = {}): SearchQuote {
  return { price_kopecks: 150, search_available: true, search_kopecks: 90, web_search: false, ...over };
}

export const workspace = (path: string, over: Partial<Workspace> = {}): Workspace => ({
  path,
  label: path.split("/").pop()!,
  files: ["README.md", "src\\main.py"],
  branch: "main",
  remembered: true,
  ...over,
});

export const taskSnapshot = (over: Partial<TaskSnapshot> = {}): TaskSnapshot => ({
  id: 3,
  project: "/home/u/site",
  mode: "workspace_write",
  base: null,
  status: "completed",
  steps: 4,
  pending: 0,
  accepted: 0,
  rejected: 0,
  verification: "skipped",
  files: [],
  restored: false,
  metadata_saved: true,
  ...over,
});
