// The navigator's project entries, built on every render: the recent projects with the open
// one put in front when the list does not hold it.
import type { RecentWorkspace, Workspace } from "../bridge/records";
import { slashed } from "../core/page";

export interface ProjectEntry {
  path: string;
  label: string;
  active: boolean;
  // Entries of the recent list can be forgotten.
  recent: boolean;
}

export function projectEntries(
  recent: readonly (RecentWorkspace | Workspace)[],
  open: Workspace | null,
): ProjectEntry[] {
  const openPath = open ? slashed(open.path) : null;
  const entries = recent.map((item) => ({
    path: item.path,
    label: item.label,
    active: slashed(item.path) === openPath,
    recent: true,
  }));
  if (open && !entries.some((entry) => entry.active))
    entries.unshift({ path: open.path, label: open.label, active: true, recent: false });
  return entries;
}
