// The bare side-by-side editor for the keystroke benchmark: CodeMirror's merge view on the
// benchmark's file, with no React and no page around it.
import { MergeView } from "@codemirror/merge";
import { EditorState } from "@codemirror/state";
import { EditorView, lineNumbers } from "@codemirror/view";

declare global {
  interface Window {
    __benchText?: string;
    __benchStart(): void;
  }
}

window.__benchStart = () => {
  const text = window.__benchText ?? "";
  const host = document.getElementById("root")!;
  host.textContent = "";
  host.style.height = "600px";
  new MergeView({
    a: { doc: text, extensions: [lineNumbers(), EditorState.readOnly.of(true), EditorView.editable.of(false)] },
    b: { doc: text, extensions: [lineNumbers()] },
    parent: host,
    revertControls: "a-to-b",
  });
};
