// A change to several groups of the page's state at once, as plain data: what a transition
// returns. Each field is a new value or an update of the old one; `applyChange` hands every
// field to its group's setter, `applied` folds a change over plain values for the unit tests.
import type { Page } from "./page";

// The groups a transition may touch, by the fields their setters are named after.
export interface Groups {
  chats: Pick<Page["chats"], "saved" | "currentId" | "counter">;
  conversation: Pick<Page["conversation"], "messages" | "liveSources" | "usage" | "attachment">;
  composer: Pick<Page["composer"], "text" | "webSearch">;
  notices: Pick<Page["notices"], "confirmation" | "browserStatus" | "error">;
  task: Pick<Page["task"], "snapshot" | "panelShown" | "steps" | "summary" | "checkCommand">;
  project: Pick<Page["project"], "project" | "recent" | "notesText" | "openFile" | "edited" | "undoCount" | "filter">;
  targets: Pick<Page["targets"], "terminalCommand" | "pointer" | "connection">;
  // The root view's own slots.
  view: Pick<Page, "panel" | "starter" | "word">;
}

export type Update<T> = T | ((previous: T) => T);
export type Change = { [G in keyof Groups]?: { [K in keyof Groups[G]]?: Update<Groups[G][K]> } };

// The changes in order: a later one's field wins over an earlier one's.
export function merged(...changes: Change[]): Change {
  const out: Record<string, Record<string, unknown>> = {};
  for (const change of changes)
    for (const [group, fields] of Object.entries(change)) out[group] = { ...out[group], ...fields };
  return out as Change;
}

const setterName = (field: string) => `set${field[0].toUpperCase()}${field.slice(1)}`;

type Setters = Record<string, (value: unknown) => void>;

// The state has no functions among its values, so a function is always an update.
export function applyChange(page: Page, change: Change): void {
  for (const [group, fields] of Object.entries(change)) {
    const owner = (group === "view" ? page : page[group as keyof Page]) as unknown as Setters;
    for (const [field, value] of Object.entries(fields as object)) owner[setterName(field)](value);
  }
}

// The values after a change, for groups given as plain values.
export function applied<T extends { [G in keyof Groups]?: Partial<Groups[G]> }>(before: T, change: Change): T {
  const out: Record<string, Record<string, unknown>> = { ...before };
  for (const [group, fields] of Object.entries(change)) {
    const values = { ...out[group] };
    for (const [field, value] of Object.entries(fields as object))
      values[field] = typeof value === "function" ? value(values[field]) : value;
    out[group] = values;
  }
  return out as T;
}
