// A yes-or-no question to the back end ("is npm there?", "may the pointer click?"), asked
// while `ask` holds and again whenever `ask` or `key` change. A failure counts as no; an
// answer that arrives after the inputs changed or the panel closed is dropped.
import { useEffect, useRef, useState } from "react";

export function useAvailability(question: () => Promise<boolean>, ask: boolean, key: unknown = null): boolean | null {
  const [available, setAvailable] = useState<boolean | null>(null);
  const latest = useRef(question);
  latest.current = question;
  useEffect(() => {
    if (!ask) return;
    let current = true;
    latest.current().then(
      (answer) => current && setAvailable(answer === true),
      () => current && setAvailable(false),
    );
    return () => {
      current = false;
    };
  }, [ask, key]);
  return available;
}
