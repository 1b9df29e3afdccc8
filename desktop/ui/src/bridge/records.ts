// The JSON records that pass between the page and the back end, with the back end's keys.

export type Role = "architect" | "coder" | "fast";
export type Mode = "read_only" | "workspace_write";
export type TaskStatus = "completed" | "stopped" | "limited" | "failed";
export type Verification = "skipped" | "passed" | "failed";
export type NavigationAction = "back" | "forward" | "reload";
export type Starter = "django" | "canvas" | "godot";

export interface Message {
  role: "user" | "assistant";
  content: string;
}

export interface AccountLimits {
  rpm: number;
  daily_requests: number;
  concurrent_streams: number;
  max_input_chars: number;
  max_file_mb: number;
}

export interface Account {
  balance_kopecks: number;
  plan: string | null;
  plan_title: string | null;
  daily_spent_kopecks: number | null;
  daily_requests_used: number | null;
  limits: AccountLimits | null;
}

export interface LoginStart {
  code: string;
  interval: number;
}

export type LoginPoll = { state: "waiting"; interval: number } | { state: "ready"; account: Account };

export interface Usage {
  tokens_in: number | null;
  tokens_out: number | null;
  charged_kopecks: number;
  balance_kopecks: number;
}

export interface WebSource {
  title: string;
  url: string;
  domain: string;
}

export interface Answer {
  text: string;
  sources?: WebSource[];
  usage: Usage;
  truncated: boolean;
}

export interface ModelChoice {
  code: string;
  title: string;
  price_kopecks: number;
  vendor_note: string;
}

export interface SearchQuote {
  price_kopecks: number;
  search_available: boolean;
  search_kopecks: number;
  web_search: boolean;
}

export interface UpdateOffer {
  version: string;
  file: string;
}

export interface UpdateCheck {
  current: string;
  available: UpdateOffer | null;
}

export interface RecentWorkspace {
  path: string;
  label: string;
}

export interface Workspace {
  path: string;
  label: string;
  files: string[];
  branch: string | null;
  remembered: boolean;
}

export interface FileText {
  hash: string;
  text: string;
}

export interface UndoResult {
  path: string;
  removed: boolean;
}

export interface Job {
  task: string;
  mode: Mode;
  verification: string | null;
}

export type AgentEvent = { kind: "thinking"; step: number; max_steps: number } | { kind: "tool"; label: string };

export interface AgentResult {
  status: TaskStatus;
  summary: string;
  steps: number;
  changed: string[];
  edits: number;
  usage: Usage | null;
}

export interface TaskSnapshot {
  id: number;
  project: string;
  mode: Mode;
  base: string | null;
  status: TaskStatus | null;
  steps: number;
  pending: number;
  accepted: number;
  rejected: number;
  verification: Verification;
  files: string[];
  restored: boolean;
  metadata_saved: boolean;
}

export interface TaskProposal {
  original: FileText | null;
  text: string;
}

export interface TerminalResult {
  exit_code: number | null;
  timed_out: boolean;
  output: string;
  omitted_lines: number;
}

export interface TaskTestResult {
  result: TerminalResult;
  task: TaskSnapshot;
}

export interface GitReview {
  diff: string;
  untracked: string[];
}

export interface GitRemote {
  name: string;
  address: string;
  site: string | null;
  browser_login: boolean;
}

export interface GitOverview {
  found: boolean;
  remotes: GitRemote[];
  has_origin: boolean;
  credential_manager: boolean;
}

export interface WorktreeInfo {
  path: string;
  branch: string | null;
}

export interface McpConnection {
  connection: number;
  protocol: string;
  resources: { uri: string; name: string; description: string | null }[];
  tools: { name: string; description: string | null; input_schema: unknown }[];
  truncated: boolean;
}

export interface McpText {
  name: string;
  text: string;
  truncated: boolean;
}

export interface McpCallResult extends McpText {
  is_error: boolean;
}

export interface FormChoice {
  value: string;
  label: string;
}

export interface FormField {
  index: number;
  form: number;
  name: string;
  label: string;
  kind: string;
  choices?: FormChoice[];
}

export interface BrowserPage {
  location: string;
  url: string;
  title: string;
  text: string;
  links: { label: string }[];
}

export interface BrowserExcerpt {
  url: string;
  title: string;
  text: string;
}

export type SshCheck = { kind: "status" } | { kind: "service"; name: string };

export interface SshResult {
  status: number | null;
  output: string;
  truncated: boolean;
}

export interface SshPreview {
  current: string | null;
  proposed: string;
}

export interface PerformanceReport {
  cpu_percent: number | null;
  memory_total_kib: number;
  memory_free_kib: number;
  drive: string;
  disk_free_bytes: number;
  disk_total_bytes: number;
  startup: string[];
}

export interface PowerPlan {
  id: string;
  label: string;
}

export interface PowerStatus {
  kind: "plan" | "ac_mode";
  current: PowerPlan;
  available: PowerPlan[];
}

export interface PowerDiagnosis {
  data: PerformanceReport;
  power: PowerStatus | null;
  power_error: string | null;
}

export interface WordDocument {
  name: string;
  text: string;
}
