// Helpers for the conversation's view tests: a signed-in start, typing and sending, answers
// with the back end's keys, and messages delivered on the page's channels.
import type { Page } from "playwright-core";
import { expect } from "vitest";
import type { Answer, Usage } from "../../../src/bridge/records";
import type { MockBackend } from "./backend";
import { account } from "./builders";
import { quietStartup } from "./page";

export function signedIn(backend: MockBackend): MockBackend {
  return quietStartup(backend).on("account", account());
}

// Signed in with the catalogue loaded: the model select is enabled then.
export async function whenReady(page: Page) {
  await expect.poll(() => page.getByLabel("Модель").isEnabled()).toBe(true);
}

export const usage = (tokens_in: number | null = 10, tokens_out: number | null = 20): Usage => ({
  tokens_in,
  tokens_out,
  charged_kopecks: 5,
  balance_kopecks: 1000,
});

export const answer = (text: string, over: Partial<Answer> = {}): Answer => ({
  text,
  usage: usage(),
  truncated: false,
  ...over,
});

export const field = (page: Page) => page.getByLabel("Текст задачи");

export async function send(page: Page, text: string) {
  await field(page).fill(text);
  await field(page).press("Enter");
}

export const messageTexts = (page: Page) =>
  page
    .locator("article.message")
    .evaluateAll((articles) => articles.map((article) => article.firstChild?.textContent ?? ""));

// A channel argument as the page sent it, and a message delivered on it.
const channelId = (arg: unknown) => (arg as { __orvane_channel__: number }).__orvane_channel__;

export async function deliver(page: Page, channel: unknown, message: unknown) {
  await page.evaluate(
    ([id, value]) =>
      (window as unknown as { __MOCK__: { deliver(id: number, m: unknown): void } }).__MOCK__.deliver(id, value),
    [channelId(channel), message] as const,
  );
}

export const count = (backend: MockBackend, name: string) => backend.names().filter((n) => n === name).length;
