// Answers that arrive after their view is gone, or after what they answer was superseded,
// are dropped. `useMounted` tells the first; a generation counter tells the second.
import { useCallback, useEffect, useRef } from "react";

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

// `next()` starts a new generation and answers a check that stays true only until the
// following `next()` (or unmount).
export function useGeneration(): () => () => boolean {
  const generation = useRef(0);
  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );
  return useCallback(() => {
    const mine = ++generation.current;
    return () => generation.current === mine;
  }, []);
}
