// A stable object whose functions always run the latest implementation: memoised views get
// it once and keep it, while the root view passes new closures on every render. It reads
// through the page's one latest-values getter.
import { useState } from "react";
import { useLatest } from "./lifetime";

export function useStable<T extends object>(latest: T): T {
  const get = useLatest(latest) as () => Record<PropertyKey, unknown>;
  const [stable] = useState(
    () =>
      new Proxy({} as T, {
        get: (_target, key) => {
          const value = get()[key];
          return typeof value === "function"
            ? (...args: unknown[]) => (get()[key] as (...a: unknown[]) => unknown)(...args)
            : value;
        },
      }),
  );
  return stable;
}
