// A stable object whose functions always run the latest implementation: memoised views get
// it once and keep it, while the root view passes new closures on every render.
import { useRef, useState } from "react";

export function useStable<T extends object>(latest: T): T {
  const ref = useRef(latest);
  ref.current = latest;
  const [stable] = useState(
    () =>
      new Proxy({} as T, {
        get: (_target, key) => {
          const value = (ref.current as Record<PropertyKey, unknown>)[key];
          return typeof value === "function" ? (...args: unknown[]) => (ref.current as Record<PropertyKey, (...a: unknown[]) => unknown>)[key](...args) : value;
        },
      }),
  );
  return stable;
}
