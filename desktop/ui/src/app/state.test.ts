import { describe, expect, it } from "vitest";
import type { Account } from "../bridge/records";
import { quotaChip, quotaReached, withoutDailyCount } from "./account";
import { toggledPanel, workspaceClass } from "./layout";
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
