// A page for the editor's view tests: the scenario comes from the address's fragment.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { DiffEditor } from "../../src/editor/DiffEditor";

const ORIGINAL = "alpha\nbeta\ngamma\n";

function Editing() {
  const [text, setText] = useState(ORIGINAL);
  const [renders, setRenders] = useState(0);
  return (
    <>
      {/* a new callback on every render, as most parents write it */}
      <DiffEditor
        original={ORIGINAL}
        onChange={(next) => {
          setText(next);
          setRenders((count) => count + 1);
        }}
      />
      <output id="reported">{text}</output>
      <output id="renders">{renders}</output>
    </>
  );
}

const scenarios: Record<string, () => React.ReactNode> = {
  edit: () => <Editing />,
  equal: () => <DiffEditor original={ORIGINAL} compare={ORIGINAL} />,
  empty: () => <DiffEditor original="" compare={"one\ntwo\n"} />,
};

const root = document.getElementById("root");
if (root) createRoot(root).render(scenarios[location.hash.slice(1)]?.() ?? null);
