import { describe, expect, it } from "vitest";
import type { Account } from "../bridge/records";
import { quotaChip, quotaReached, withoutDailyCount } from "../core/groups/account";
import { applied, applyChange, merged } from "../core/change";
import { signedOut } from "./signed_out";
import type { Page } from "../core/page";
import { toggledPanel, workspaceClass } from "../core/layout";
import { checkedStatus } from "./updates";

const limits = (daily_requests: number) => ({
  rpm: 10,
  daily_requests,
  concurrent_streams: 1,
  max_input_chars: 1000,
  max_file_mb: 1,
});
const account = (over: Partial<Account>): Account => ({
  balance_kopecks: 100,
  plan: "pro",
  plan_title: "Pro",
  daily_spent_kopecks: 0,
  daily_requests_used: 3,
  limits: limits(50),
  ...over,
});

describe("quota chip", () => {
  it.each([
    ["no account", null, null, false],
    ["limits null", account({ limits: null }), null, false],
    ["daily_requests 0", account({ limits: limits(0), daily_requests_used: 7 }), null, false],
    ["used null", account({ daily_requests_used: null }), "До 50 запросов в сутки", false],
    ["some used", account({ daily_requests_used: 3 }), "Сегодня 3 из 50", false],
    ["exactly the limit", account({ daily_requests_used: 50 }), "Сегодня 50 из 50", true],
    ["above the limit", account({ daily_requests_used: 75 }), "Сегодня 50 из 50", true],
  ])("%s", (_name, value, text, reached) => {
    expect(quotaChip(value)?.text ?? null).toBe(text);
    expect(quotaChip(value)?.reached ?? false).toBe(reached);
    expect(quotaReached(value)).toBe(reached);
  });

  it("falls back to the limit alone after a failed refresh", () => {
    const refreshed = withoutDailyCount(account({ daily_requests_used: 75 }));
    expect(refreshed.balance_kopecks).toBe(100);
    expect(quotaChip(refreshed)).toEqual({ text: "До 50 запросов в сутки", reached: false });
  });
});

describe("layout", () => {
  it("toggles a panel and swaps another", () => {
    expect(toggledPanel(null, "git")).toBe("git");
    expect(toggledPanel("git", "git")).toBeNull();
    expect(toggledPanel("git", "mcp")).toBe("mcp");
  });

  it.each([
    [null, false, "workspace"],
    [null, true, "workspace has-navigator"],
    ["terminal", true, "workspace has-navigator"],
    ["diff", false, "workspace has-inspector"],
    ["mcp", true, "workspace has-inspector has-navigator"],
  ] as const)("%s with navigator %s", (panel, navigator, classes) => {
    expect(workspaceClass(panel, navigator)).toBe(classes);
  });
});

describe("update check status", () => {
  it("is empty when a version is offered, else names the current one", () => {
    expect(checkedStatus({ current: "0.1.13", available: { version: "0.2.0", file: "x.exe" } })).toBe("");
    expect(checkedStatus({ current: "0.1.13", available: null })).toBe("Установлена актуальная версия 0.1.13");
  });
});

describe("a sign-out's change", () => {
  it("forgets the user's chats, conversation and task progress, keeping the project and the field", () => {
    const before = {
      chats: { saved: [{ id: 1, project: "", messages: [] }], currentId: 4, counter: 4 },
      conversation: {
        messages: [{ role: "user" as const, content: "q" }],
        liveSources: [],
        usage: { input_tokens: 1 } as never,
        attachment: { name: "a" } as never,
      },
      task: { panelShown: true, summary: "done", steps: ["s"], checkCommand: "make" },
      project: { undoCount: 2 },
      composer: { text: "typed" },
    };
    expect(applied(before, signedOut)).toEqual({
      chats: { saved: [], currentId: 4, counter: 4 },
      conversation: { messages: [], liveSources: null, usage: null, attachment: null },
      task: { panelShown: false, summary: "", steps: [], checkCommand: "make" },
      project: { undoCount: 2 },
      composer: { text: "typed" },
    });
  });
});

describe("changes to several groups", () => {
  it("merges in order, a later field winning, and applies updates to the old value", () => {
    const change = merged(
      { composer: { text: "" }, project: { undoCount: 0 } },
      { composer: { text: "kept" } },
      { project: { undoCount: (count: number) => count + 1 } },
    );
    expect(applied({ composer: { text: "x", webSearch: true }, project: { undoCount: 5 } }, change)).toEqual({
      composer: { text: "kept", webSearch: true },
      project: { undoCount: 6 },
    });
  });

  it("hands each field to its group's setter and the view's slots to the page", () => {
    const calls: string[] = [];
    const setter = (name: string) => (value: unknown) => calls.push(`${name}=${JSON.stringify(value)}`);
    const page = {
      composer: { setText: setter("composer.text") },
      setPanel: setter("panel"),
    } as unknown as Page;
    applyChange(page, { composer: { text: "a" }, view: { panel: null } });
    expect(calls).toEqual(['composer.text="a"', "panel=null"]);
  });
});
