// Project group: the open project and the remembered ones, the busy flag of project work,
// the undo count that mirrors the back end's undo list, the open file with its edited text,
// the file filter and the unsaved instructions. The project views operate it.
import { useState } from "react";
import type { RecentWorkspace, Workspace } from "../../bridge/records";
import { isEdited } from "../line_breaks";

export interface OpenFile {
  path: string;
  hash: string;
  text: string;
}

export const MAX_UNDO = 20;

export function useProjectState() {
  const [project, setProject] = useState<Workspace | null>(null);
  const [recent, setRecent] = useState<(RecentWorkspace | Workspace)[]>([]);
  const [busy, setBusy] = useState(false);
  const [undoCount, setUndoCount] = useState(0);
  const [openFile, setOpenFile] = useState<OpenFile | null>(null);
  const [edited, setEdited] = useState("");
  const [filter, setFilter] = useState("");
  const [notesText, setNotesText] = useState("");
  const fileEdited = openFile !== null && isEdited(openFile.text, edited);
  return {
    project,
    setProject,
    recent,
    setRecent,
    busy,
    setBusy,
    undoCount,
    setUndoCount,
    openFile,
    setOpenFile,
    edited,
    setEdited,
    filter,
    setFilter,
    notesText,
    setNotesText,
    fileEdited,
  };
}

export type ProjectState = ReturnType<typeof useProjectState>;
