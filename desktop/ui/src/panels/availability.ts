// A yes-or-no question to the back end ("is npm there?", "may the pointer click?"), asked
// while `ask` holds and again whenever `ask` or `key` change. A failure counts as no; an
// answer that arrives after the inputs changed or the panel closed is dropped.
import { useState } from "react";
import { useCancellableEffect, useLatest } from "../core/lifetime";

export function useAvailability(question: () => Promise<boolean>, ask: boolean, key: unknown = null): boolean | null {
  const [available, setAvailable] = useState<boolean | null>(null);
  const latest = useLatest(question);
  useCancellableEffect(
    (current) => {
      if (!ask) return;
      latest()().then(
        (answer) => current() && setAvailable(answer === true),
        () => current() && setAvailable(false),
      );
    },
    [ask, key],
  );
  return available;
}
