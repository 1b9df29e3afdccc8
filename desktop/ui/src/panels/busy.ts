// The one busy wrapper of a tool panel: while a command runs, further actions are ignored;
// a failure shows its text; once the panel is gone nothing is written any more.
import { useCallback, useRef, useState } from "react";
import { errorText } from "../bridge/errors";
import { useMounted } from "../app/lifetime";

export interface Busy {
  busy: boolean;
  // Runs `action` unless one is running. `start` runs first (it clears the panel's texts);
  // the action receives `live`, false once the panel has been closed.
  run(action: (live: () => boolean) => Promise<void>, start?: () => void): Promise<void>;
  live(): boolean;
}

export function useBusy(showError: (text: string) => void): Busy {
  const live = useMounted();
  const [busy, setBusy] = useState(false);
  // A ref as well as the state: two presses within one frame see the first one running.
  const running = useRef(false);
  const shown = useRef(showError);
  shown.current = showError;

  const run = useCallback(
    async (action: (live: () => boolean) => Promise<void>, start?: () => void) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      start?.();
      try {
        await action(live);
      } catch (failure) {
        if (live()) shown.current(errorText(failure));
      } finally {
        running.current = false;
        if (live()) setBusy(false);
      }
    },
    [live],
  );
  return { busy, run, live };
}
