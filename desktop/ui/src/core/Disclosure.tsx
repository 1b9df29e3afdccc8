// A disclosure menu whose open state belongs to the page: toggling it tells the page, and a
// press outside or Escape closes it where the rules ask (menus.ts).
import { useRef, type ReactNode } from "react";
import { useDismiss, type DismissRules } from "./menus";

export interface DisclosureProps {
  className: string;
  open: boolean;
  setOpen(open: boolean): void;
  rules: DismissRules;
  summary: ReactNode;
  summaryLabel?: string;
  summaryTitle?: string;
  children: ReactNode;
}

export function Disclosure({
  className,
  open,
  setOpen,
  rules,
  summary,
  summaryLabel,
  summaryTitle,
  children,
}: DisclosureProps) {
  const element = useRef<HTMLDetailsElement>(null);
  useDismiss(element, open, () => setOpen(false), rules);
  return (
    <details className={className} ref={element} open={open} onToggle={(event) => setOpen(event.currentTarget.open)}>
      <summary aria-label={summaryLabel} title={summaryTitle}>
        {summary}
      </summary>
      {children}
    </details>
  );
}
