// The root view: owns the state the user sees, makes the start-up calls and lays out the
// title bar, the notices and the work area with its navigator, conversation and side panel.
import { useCallback, useState } from "react";
import { useAccountState } from "./account";
import { useCapabilities } from "./capabilities";
import { toggledPanel, workspaceClass, type Panel } from "./layout";
import { Notices } from "./Notices";
import { useNoticeState } from "./notices";
import { useProjectState } from "./project";
import { SidePanel } from "./SidePanels";
import { useTargetState } from "./targets";
import { Titlebar } from "./Titlebar";
import { useUpdateState } from "./updates";

export function App() {
  const notices = useNoticeState();
  const project = useProjectState();
  const targets = useTargetState();
  const updates = useUpdateState();
  const [panel, setPanel] = useState<Panel | null>(null);
  const [navigator, setNavigator] = useState(true);
  const [toolsOpen, setToolsOpen] = useState(false);

  // A successful sign-out forgets what belongs to the signed-in user; the project stays.
  const forgetSignedIn = useCallback(() => {}, []);
  const account = useAccountState(notices.setError, forgetSignedIn);
  const capabilities = useCapabilities({ setRecent: project.setRecent, setAccount: account.setAccount });
  void capabilities;

  const togglePanel = (next: Panel) => {
    setToolsOpen(false);
    setPanel((current) => toggledPanel(current, next));
  };
  const openConnections = (kind: "browser" | "ssh") => {
    targets.setConnection((current) => (kind === "browser" ? { kind, target: current.target } : { kind, target: "" }));
    togglePanel("connections");
  };

  return (
    <div className="veltra">
      <Titlebar
        account={account}
        branch={project.project?.branch ?? null}
        navigator={navigator}
        toggleNavigator={() => setNavigator((shown) => !shown)}
        panel={panel}
        openBrowser={() => openConnections("browser")}
        openSsh={() => openConnections("ssh")}
        togglePanel={togglePanel}
        toolsOpen={toolsOpen}
        setToolsOpen={setToolsOpen}
        updateBusy={updates.busy}
        checkUpdate={() => {
          setToolsOpen(false);
          updates.check();
        }}
        asking={false}
      />
      <Notices updates={updates} account={account} notices={notices} confirmClick={() => notices.setConfirmation(null)} />
      <div className={workspaceClass(panel, navigator)}>
        <nav className="navigator" id="project-pane" aria-label="Проекты и чаты" hidden={!navigator} />
        <main className="conversation">
          <div className="messages" />
        </main>
        <SidePanel panel={panel} close={() => setPanel(null)} />
      </div>
    </div>
  );
}
