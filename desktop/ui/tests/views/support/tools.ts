// Opens one tool panel or card of the harness page against the mock back end.
import type { Page } from "playwright-core";
import { inject } from "vitest";
import type { MockBackend } from "./backend";
import type { Served, ServeOptions } from "./page";
import { pageSession } from "./session";

export function toolSession() {
  const session = pageSession(inject("toolHarness"));
  return {
    async open(
      view: string,
      inputs: Record<string, unknown> = {},
      prepare: (backend: MockBackend) => void = () => {},
      options: ServeOptions = {},
    ): Promise<Served & { backend: MockBackend }> {
      const served = await session.open({ ...options, prepare, fragment: `${view}:${JSON.stringify(inputs)}` });
      await served.page.locator(".veltra").waitFor();
      return served as Served & { backend: MockBackend };
    },
  };
}

// What the view handed to its parent, in order.
export const handed = (page: Page) => page.evaluate(() => window.__harness.log);
export const setInputs = (page: Page, inputs: Record<string, unknown>) =>
  page.evaluate((more) => window.__harness.set(more), inputs);
export const hideView = (page: Page) => page.evaluate(() => window.__harness.hide());

// A picture of the view as the test left it, for a person to look at.
export const shot = (page: Page, name: string) =>
  page.screenshot({ path: `${process.env.VELTRA_SCREENSHOTS ?? "/tmp"}/veltra-${name}.png`, fullPage: true });
