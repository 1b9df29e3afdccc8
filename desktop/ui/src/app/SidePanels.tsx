// The side panel slot. Each panel is an `aside.inspector` whose first row is a heading with
// its "×"; the project and tool views fill their panels from their own modules.
import type { ReactNode } from "react";
import type { Panel } from "../core/layout";
import { PaneHeading } from "../core/PaneHeading";

export interface SidePanelProps {
  panel: Panel | null;
  close(): void;
  // Views of the other panels, by panel; a panel without one shows nothing.
  views?: Partial<Record<Panel, ReactNode>>;
  // The comparison panel's body while a file is open.
  fileComparison?: ReactNode;
}

export function SidePanel({ panel, close, views, fileComparison }: SidePanelProps) {
  if (panel === "diff") {
    return (
      <aside className="inspector" aria-label="Сравнение файла">
        <PaneHeading title="Сравнение" closeLabel="Свернуть сравнение" onClose={close} />
        {fileComparison ?? (
          <p className="tool-note" style={{ padding: 12 }}>
            Выберите файл. Правки в правой колонке сохраняются после подтверждения.
          </p>
        )}
      </aside>
    );
  }
  if (panel === null || panel === "terminal") return null;
  return views?.[panel] ?? null;
}
