// What an answer of the task panel (an accept, a reject, a check) does to the page's groups:
// the task's new snapshot, and for an accepted draft one more undo entry, the file listed in
// the project and the open copy of that file read again.
import type { TaskSnapshot, Workspace } from "../bridge/records";
import type { Change } from "../core/change";
import { MAX_UNDO, type OpenFile } from "../core/groups/project";
import { slashed } from "../core/page";

export interface TaskAnswered {
  change: Change;
  // The open file to read again: the accepted one.
  reread: string | null;
}

export const listedFile = (open: Workspace | null, path: string): Workspace | null =>
  open &&
  (open.files.some((file) => slashed(file) === slashed(path)) ? open : { ...open, files: [...open.files, path] });

export function taskAnswered(openFile: OpenFile | null, snapshot: TaskSnapshot, accepted: string | null): TaskAnswered {
  if (accepted === null) return { change: { task: { snapshot } }, reread: null };
  return {
    change: {
      task: { snapshot },
      project: {
        undoCount: (count) => Math.min(MAX_UNDO, count + 1),
        project: (open) => listedFile(open, accepted),
      },
    },
    reread: openFile && slashed(openFile.path) === slashed(accepted) ? openFile.path : null,
  };
}
