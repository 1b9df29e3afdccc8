// A mock back end for the built page. Its page half has the host bridge's surface; its node
// half checks every call against the command contract the build emitted and answers from
// the test's script. A call the script did not expect, or a key the table does not list,
// is recorded as a violation that fails the test by name.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";

interface ContractArg {
  key: string;
  type: string;
  required: boolean;
}
interface ContractCommand {
  name: string;
  kind: string;
  args: ContractArg[];
}

type Args = Record<string, unknown>;
export type Answer = unknown | Promise<unknown>;
type Handler = (args: Args) => Answer;

// Thrown or returned by a handler: the command fails with this text.
export class Failure {
  constructor(readonly text: string) {}
}
export const fail = (text: string) => new Failure(text);

export interface Call {
  name: string;
  args: Args;
}

export type DialogHandler = (kind: "open" | "save", options: Args) => string | string[] | null;

// Runs in the page before its own script.
function pageHalf() {
  const channels = new Map<number, { onmessage: ((message: unknown) => void) | null }>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let next = 1;
  class Channel {
    id = next++;
    constructor(public onmessage: ((message: unknown) => void) | null = null) {
      channels.set(this.id, this);
    }
    close() {
      channels.delete(this.id);
    }
    toJSON() {
      return { __orvane_channel__: this.id };
    }
  }
  const w = window as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;
  const invoke = async (name: string, args: unknown = {}) => {
    const reply = JSON.parse((await w.__mockInvoke(name, JSON.stringify(args))) as string);
    if (reply.ok) return reply.value;
    throw reply.error;
  };
  const listen = (event: string, listener: (payload: unknown) => void) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event)!.add(listener);
    return () => listeners.get(event)?.delete(listener);
  };
  const dialog = {
    open: (options: unknown) => w.__mockDialog("open", options),
    save: (options: unknown) => w.__mockDialog("save", options),
  };
  Object.defineProperty(window, "__ORVANE__", { value: Object.freeze({ invoke, Channel, listen, dialog }) });
  Object.defineProperty(window, "__MOCK__", {
    value: {
      deliver: (id: number, message: unknown) => channels.get(id)?.onmessage?.(message),
      emit: (event: string, payload: unknown) => listeners.get(event)?.forEach((listener) => listener(payload)),
    },
  });
}

export class MockBackend {
  readonly calls: Call[] = [];
  readonly dialogs: { kind: string; options: Args }[] = [];
  readonly violations: string[] = [];
  private readonly commands: Map<string, ContractCommand>;
  private readonly handlers = new Map<string, Handler>();
  private readonly once = new Map<string, Handler[]>();
  private dialogHandler: DialogHandler | null = null;

  constructor(dist: string) {
    const contract = JSON.parse(readFileSync(join(dist, "commands.json"), "utf8")) as { commands: ContractCommand[] };
    this.commands = new Map(contract.commands.map((command) => [command.name, command]));
  }

  // Answers every call of `name` from now on.
  on(name: string, answer: Handler): this;
  on(name: string, answer: Answer): this;
  on(name: string, answer: Handler | Answer): this {
    this.handlers.set(name, typeof answer === "function" ? (answer as Handler) : () => answer);
    return this;
  }

  // Answers the next call of `name` only, before any standing answer.
  next(name: string, answer: Handler): this;
  next(name: string, answer: Answer): this;
  next(name: string, answer: Handler | Answer): this {
    const queue = this.once.get(name) ?? [];
    queue.push(typeof answer === "function" ? (answer as Handler) : () => answer);
    this.once.set(name, queue);
    return this;
  }

  onDialog(handler: DialogHandler): this {
    this.dialogHandler = handler;
    return this;
  }

  names(): string[] {
    return this.calls.map((call) => call.name);
  }

  async attach(page: Page): Promise<void> {
    await page.exposeBinding("__mockInvoke", (_source, name: string, argsText: string) =>
      this.invoke(name, JSON.parse(argsText) as Args),
    );
    await page.exposeBinding("__mockDialog", (_source, kind: "open" | "save", options: Args) => {
      this.dialogs.push({ kind, options });
      if (!this.dialogHandler) {
        this.violations.push(`unscripted ${kind} dialog`);
        return null;
      }
      return this.dialogHandler(kind, options);
    });
    await page.addInitScript(pageHalf);
  }

  // The reply envelope, as text, like the host's.
  private async invoke(name: string, args: Args): Promise<string> {
    const reply = (ok: boolean, value: unknown) => JSON.stringify(ok ? { ok, value } : { ok, error: value });
    const command = this.commands.get(name);
    if (!command) return reply(false, `Command ${name} not found`);
    for (const key of Object.keys(args)) {
      if (!command.args.some((arg) => arg.key === key)) this.violations.push(`${name}: key ${key} is not in the table`);
    }
    for (const arg of command.args) {
      if (arg.required && !(arg.key in args)) return reply(false, `command ${name} missing required key ${arg.key}`);
    }
    this.calls.push({ name, args });
    const handler = this.once.get(name)?.shift() ?? this.handlers.get(name);
    if (!handler) {
      this.violations.push(`unscripted call ${name}`);
      return reply(false, `unscripted call ${name}`);
    }
    try {
      const value = await handler(args);
      return value instanceof Failure ? reply(false, value.text) : reply(true, value ?? null);
    } catch (error) {
      return reply(false, error instanceof Failure ? error.text : String(error));
    }
  }
}

// An answer the test settles later.
export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}
