// Two code editors side by side over CodeMirror's merge view: the original on the left, and
// on the right either a second read-only text (comparison) or an editable copy (edit mode).
import { MergeView } from "@codemirror/merge";
import { EditorState, type Extension } from "@codemirror/state";
import { EditorView, lineNumbers } from "@codemirror/view";
import { useEffect, useRef } from "react";
import { useLatest } from "../core/lifetime";
import { diffTheme } from "./theme";

export interface DiffEditorProps {
  original: string;
  // Present: both sides read-only. Absent: the right side starts as the original, editable.
  compare?: string;
  // Edit mode: the whole right-side text after each change of it.
  onChange?: (text: string) => void;
}

const readOnly: Extension = [EditorState.readOnly.of(true), EditorView.editable.of(false)];

export function DiffEditor({ original, compare, onChange }: DiffEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  // Parents often pass a new callback on every render; the editor reads the latest one
  // instead of being rebuilt, which would drop what the user is typing and their focus.
  const changed = useLatest(onChange);

  useEffect(() => {
    const editing = compare === undefined;
    const common = [lineNumbers(), diffTheme];
    const right: Extension = editing
      ? EditorView.updateListener.of((update) => {
          if (update.docChanged) changed()?.(update.state.doc.toString());
        })
      : readOnly;
    const view = new MergeView({
      a: { doc: original, extensions: [common, readOnly] },
      b: { doc: editing ? original : compare, extensions: [common, right] },
      parent: host.current!,
      revertControls: editing ? "a-to-b" : undefined,
    });
    return () => view.destroy();
  }, [original, compare]);

  return <div className="diff-editor" ref={host} />;
}
