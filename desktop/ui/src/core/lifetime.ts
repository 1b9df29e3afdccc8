// The page's one way to run a command for a view, and its one cancellable effect. A view that
// runs a command is busy until the answer arrives; an answer that arrives after its owner has
// gone (the view closed, the project or chat changed, the input it answers was changed) is
// dropped, its failure too.
import { useCallback, useEffect, useRef, useState, type DependencyList } from "react";
import { errorText } from "../bridge/errors";

// Two owner keys name the same owner when they hold the same values in the same order.
export function sameOwner(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, index) => Object.is(value, b[index]));
}

export interface Run {
  // Runs unless an action of this owner runs already. `start` runs first (it clears the
  // view's texts); `done` takes the answer and `failed` the failure's text, each only while
  // the owner is the same as when the action started. `work` gets that check too, for a step
  // between two awaits.
  <T>(work: (current: () => boolean) => Promise<T>, done?: (value: T) => void, options?: RunOptions): Promise<void>;
}

export interface RunOptions {
  start?(): void;
  // The names of the inputs the answer depends on (all of them when absent).
  inputs?: readonly string[];
}

export interface ActionOptions {
  // What the answers belong to, as the latest render sees it.
  owner?: Record<string, unknown>;
  failed?(text: string): void;
}

export interface Action {
  busy: boolean;
  run: Run;
  // True while the view is shown and the named inputs still hold the values they had when
  // the check was taken: for a step inside an action that awaits more than once.
  owned(inputs?: readonly string[]): () => boolean;
}

export function useAction(options: ActionOptions = {}): Action {
  const latest = useLatest(options);
  const [busy, setBusy] = useState(false);
  // A ref as well as the state: two presses within one frame see the first one running.
  const running = useRef(false);
  const mounted = useMounted();

  const owned = useCallback(
    (inputs?: readonly string[]) => {
      const key = () => {
        const owner = latest().owner ?? {};
        return (inputs ?? Object.keys(owner)).map((name) => owner[name]);
      };
      const taken = key();
      return () => mounted() && sameOwner(taken, key());
    },
    [latest, mounted],
  );

  const run = useCallback<Run>(
    async (work, done, runOptions = {}) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      await attempt(work, done, {
        begin: runOptions.start,
        current: owned(runOptions.inputs),
        failed: (text) => latest().failed?.(text),
        end: () => {
          running.current = false;
          if (mounted()) setBusy(false);
        },
      });
    },
    [latest, mounted, owned],
  );
  return { busy, run, owned };
}

export interface AttemptSteps {
  begin?(): void;
  // Whether the answer still belongs to what asked for it.
  current(): boolean;
  failed?(text: string): void;
  end?(): void;
}

// One command with its answer, for state that lives as long as the page (the root view's
// actions) and under `useAction`: `begin`, the work, then `done` with the answer or `failed`
// with the failure's text while the answer is current, and `end` in every case.
export async function attempt<T>(
  work: (current: () => boolean) => Promise<T>,
  done: ((value: T) => void | Promise<void>) | undefined,
  steps: AttemptSteps,
): Promise<void> {
  steps.begin?.();
  try {
    const value = await work(steps.current);
    if (steps.current()) await done?.(value);
  } catch (failure) {
    if (steps.current()) steps.failed?.(errorText(failure));
  } finally {
    steps.end?.();
  }
}

// An effect whose asynchronous work learns, through `current`, whether the effect still
// stands: false once its inputs changed or its view closed.
export function useCancellableEffect(
  effect: (current: () => boolean) => void | (() => void),
  deps: DependencyList,
): void {
  useEffect(() => {
    let standing = true;
    const cleanup = effect(() => standing);
    return () => {
      standing = false;
      cleanup?.();
    };
    // The caller names the effect's inputs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}

// A function that answers the latest render's value, for work that outlives the render.
export function useLatest<T>(value: T): () => T {
  const ref = useRef(value);
  ref.current = value;
  return useCallback(() => ref.current, []);
}

export function useMounted(): () => boolean {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return useCallback(() => mounted.current, []);
}
