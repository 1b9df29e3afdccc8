// A page for the view tests of the tool panels and cards: the address's fragment names the
// view and carries its first inputs as JSON ("#git:{...}"). What the view hands back to its
// parent (attach, close, openWorktree, ...) is logged in `window.__harness.log`; the test
// changes inputs with `__harness.set` and closes the view with `__harness.hide`.
import { useEffect, useState, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { ConnectionsPanel } from "../../src/panels/ConnectionsPanel";
import { DependenciesPanel } from "../../src/panels/DependenciesPanel";
import { GitPanel } from "../../src/panels/GitPanel";
import { McpPanel } from "../../src/panels/McpPanel";
import { PointerPanel } from "../../src/panels/PointerPanel";
import { TerminalPanel } from "../../src/panels/TerminalPanel";
import { native } from "../../src/bridge/native";
import { errorText } from "../../src/bridge/errors";
import type { PageServices } from "../../src/core/slots";
import { MessageCard, SourceList, StarterCard, WordCard } from "../../src/cards";

type Inputs = Record<string, any>;

interface Harness {
  log: [string, unknown][];
  set(inputs: Inputs): void;
  hide(): void;
}

declare global {
  interface Window {
    __harness: Harness;
  }
}

const harness: Harness = { log: [], set: () => {}, hide: () => {} };
window.__harness = harness;
const record = (kind: string) => (value?: unknown) => void harness.log.push([kind, value ?? null]);

// The page's services as a card sees them: values from the inputs, every action logged.
function services(inputs: Inputs, set: (inputs: Inputs) => void): PageServices {
  const ignore = () => {};
  return {
    native,
    asking: inputs.asking ?? false,
    free: inputs.free ?? true,
    account: inputs.account ?? null,
    quotaReached: inputs.quotaReached ?? false,
    project: null,
    projectBusy: inputs.projectBusy ?? false,
    setProjectBusy: (busy) => {
      record("setProjectBusy")(busy);
      set({ projectBusy: busy });
    },
    terminalAvailable: false,
    voiceTyping: false,
    chat: 0,
    showError: record("showError"),
    notices: {
      error: "",
      setError: ignore,
      confirmation: null,
      setConfirmation: ignore,
      browserStatus: "",
      setBrowserStatus: ignore,
    },
    attach: record("attach"),
    setWorkMode: record("setWorkMode"),
    focusComposer: record("focusComposer"),
    connection: { kind: "browser", target: "" },
    setConnection: record("setConnection"),
    terminalCommand: "",
    setTerminalCommand: ignore,
    pointer: { x: "", y: "" },
    setPointer: ignore,
    openPanel: record("openPanel"),
    closePanel: record("closePanel"),
    closeStarterAndTask: record("closeStarterAndTask"),
    localExchange: (user, action) => {
      record("localExchange")(user);
      action(() => true).then(record("localAnswer"), (failure) => record("localFailure")(errorText(failure)));
    },
    followLink: (user, label, location) => record("followLink")({ user, label, location }),
    openProjectFolder: record("openProjectFolder"),
    adoptProject: (workspace, messages) => record("adoptProject")({ workspace, messages }),
    startTask: (task, mode, project, history) => record("startTask")({ task, mode, project, history }),
  };
}

type View = (inputs: Inputs, set: (inputs: Inputs) => void, hide: () => void) => ReactNode;

const views: Record<string, View> = {
  git: (inputs, set) => (
    <GitPanel
      key={inputs.project}
      project={inputs.project}
      close={record("close")}
      openWorktree={async (path) => {
        record("openWorktree")(path);
        set({ project: path });
      }}
      attach={record("attach")}
    />
  ),
  mcp: (_inputs, _set, hide) => (
    <McpPanel
      close={() => {
        record("close")();
        hide();
      }}
      attach={record("attach")}
    />
  ),
  dependencies: (inputs) => (
    <DependenciesPanel project={inputs.project} native={native} files={inputs.files} close={record("close")} />
  ),
  connections: (inputs, set, hide) => (
    <ConnectionsPanel
      target={inputs.target ?? { kind: "browser", target: "" }}
      setTarget={(target) => {
        record("setTarget")(target);
        set({ target });
      }}
      close={() => {
        record("close")();
        hide();
      }}
      attach={record("attach")}
      project={inputs.project ?? null}
    />
  ),
  terminal: (inputs, set) => (
    <TerminalPanel
      visible={inputs.visible ?? true}
      native={native}
      folder={inputs.folder ?? null}
      command={inputs.command ?? ""}
      setCommand={(command) => set({ command })}
      close={() => {
        record("close")();
        set({ visible: false });
      }}
      attach={record("attach")}
    />
  ),
  pointer: (inputs, set) => (
    <PointerPanel
      native={native}
      close={record("close")}
      point={inputs.point ?? { x: "", y: "" }}
      setPoint={(point) => set({ point })}
    />
  ),
  starter: (inputs, set) =>
    inputs.choice ? (
      <StarterCard
        choice={inputs.choice}
        setChoice={(choice) => {
          record("setChoice")(choice);
          set({ choice });
        }}
        services={services(inputs, set)}
      />
    ) : null,
  word: (inputs, set) => <WordCard view={inputs.view} close={record("close")} services={services(inputs, set)} />,
  diagnosis: (inputs, set) => (
    <MessageCard
      kind="diagnosis"
      message={{ role: "assistant", content: "", diagnosis: inputs.diagnosis }}
      services={services(inputs, set)}
    />
  ),
  page: (inputs, set) => (
    <MessageCard
      kind="page"
      message={{ role: "assistant", content: "", page: inputs.page }}
      services={services(inputs, set)}
    />
  ),
  sources: (inputs) => <SourceList sources={inputs.sources} open={record("open")} />,
};

function Host({ name, first }: { name: string; first: Inputs }) {
  const [inputs, setInputs] = useState(first);
  const [shown, setShown] = useState(true);
  const set = (more: Inputs) => setInputs((current) => ({ ...current, ...more }));
  const hide = () => setShown(false);
  useEffect(() => {
    harness.set = set;
    harness.hide = hide;
  }, []);
  const view = views[name];
  return <div className="veltra">{shown && view ? view(inputs, set, hide) : null}</div>;
}

const [name, json] = decodeURIComponent(location.hash.slice(1)).split(/:(.*)/s);
const root = document.getElementById("root");
if (root) createRoot(root).render(<Host name={name} first={json ? JSON.parse(json) : {}} />);
