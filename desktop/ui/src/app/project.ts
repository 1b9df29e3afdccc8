// Project group: the open project and the remembered ones. The project views fill the rest.
import { useState } from "react";
import type { RecentWorkspace, Workspace } from "../bridge/records";

export function useProjectState() {
  const [project, setProject] = useState<Workspace | null>(null);
  const [recent, setRecent] = useState<(RecentWorkspace | Workspace)[]>([]);
  const [undoCount, setUndoCount] = useState(0);
  return { project, setProject, recent, setRecent, undoCount, setUndoCount };
}
