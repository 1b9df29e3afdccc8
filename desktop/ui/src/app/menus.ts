// Disclosure menus: a press outside an open menu, or Escape, closes it where the menu asks.
import { useEffect, type RefObject } from "react";

export interface DismissRules {
  outsidePress?: boolean;
  escape?: boolean;
}

export function useDismiss(
  menu: RefObject<HTMLElement | null>,
  open: boolean,
  close: () => void,
  rules: DismissRules,
) {
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (menu.current && !menu.current.contains(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    if (rules.outsidePress) document.addEventListener("pointerdown", onPointer, true);
    if (rules.escape) document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPointer, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [menu, open, close, rules.outsidePress, rules.escape]);
}
