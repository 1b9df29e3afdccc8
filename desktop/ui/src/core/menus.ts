// Disclosure menus: a press outside an open menu, or Escape, closes it where the menu asks.
// The listeners stay registered and ask the element itself whether it is open: a details
// element opens at once on a click, before the page's state (and any effect subscribed on
// it) has caught up, and a quick press outside must still close it.
import { useEffect, useRef, type RefObject } from "react";

export interface DismissRules {
  outsidePress?: boolean;
  escape?: boolean;
}

export function useDismiss(menu: RefObject<HTMLElement | null>, open: boolean, close: () => void, rules: DismissRules) {
  const latest = useRef({ open, close });
  latest.current = { open, close };
  useEffect(() => {
    const dismiss = () => {
      const element = menu.current;
      const details = element instanceof HTMLDetailsElement ? element : null;
      if (!latest.current.open && !details?.open) return;
      if (details) details.open = false;
      latest.current.close();
    };
    const onPointer = (event: PointerEvent) => {
      if (menu.current && !menu.current.contains(event.target as Node)) dismiss();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") dismiss();
    };
    if (rules.outsidePress) document.addEventListener("pointerdown", onPointer, true);
    if (rules.escape) document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPointer, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [menu, rules.outsidePress, rules.escape]);
}
