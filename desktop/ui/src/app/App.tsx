// The root view: owns the state the user sees, makes the start-up calls and lays out the
// title bar, the notices and the work area with its navigator, conversation and side panel.
// The groups of state live in their own hooks and reach the views through their contexts;
// the actions that span groups read the page through `get`, which always answers the latest
// render's values.
import { useCallback, useEffect, useRef, useState } from "react";
import { native } from "../bridge/native";
import { Composer } from "../composer/Composer";
import { sendButton } from "../composer/send";
import { Conversation } from "../conversation/Conversation";
import { applyChange } from "../core/change";
import { useCapabilities } from "../core/capabilities";
import { quotaReached, useAccountState } from "../core/groups/account";
import { useChatsState } from "../core/groups/chats";
import { useComposerState } from "../core/groups/composer";
import { PageGroups } from "../core/groups/context";
import { useConversationState, usageLine } from "../core/groups/conversation";
import { useNoticeState } from "../core/groups/notices";
import { useProjectState } from "../core/groups/project";
import { useTargetState } from "../core/groups/targets";
import { useTaskState } from "../core/groups/task";
import { toggledPanel, workspaceClass, type Panel } from "../core/layout";
import { useLatest, useMounted } from "../core/lifetime";
import { isFree, type Menus, type Page } from "../core/page";
import type { StarterChoice, WordCardView } from "../core/slots";
import { confirmClick, panelViews } from "../panels";
import { FileComparison, NotesPanel } from "../projects/FilePanels";
import { Navigator } from "../projects/Navigator";
import { useTaskPanel } from "../tasks/panel";
import { TaskPanel } from "../tasks/TaskPanel";
import { pageActions } from "./actions";
import { Notices } from "./Notices";
import { useMessageActions, usePageServices } from "./services";
import { SidePanel } from "./SidePanels";
import { signedOut } from "./signed_out";
import { Titlebar } from "./Titlebar";
import { useUpdateState } from "./updates";

export function App() {
  const alive = useMounted();
  const notices = useNoticeState();
  const project = useProjectState();
  const targets = useTargetState();
  const updates = useUpdateState();
  const conversation = useConversationState();
  const chats = useChatsState();
  const task = useTaskState();
  const [panel, setPanel] = useState<Panel | null>(null);
  const [navigator, setNavigator] = useState(true);
  const [toolsOpen, setToolsOpen] = useState(false);
  const [menus, setMenus] = useState<Menus>({ settings: false, help: false, quick: false, project: false });
  const [starter, setStarter] = useState<StarterChoice | null>(null);
  const [word, setWord] = useState<WordCardView | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);

  // A successful sign-out forgets what belongs to the signed-in user; the project stays.
  // (`get` answers the latest page, below; it is stable and called only after this render.)
  const forgetSignedIn = useCallback(() => {
    const page = get();
    page.composer.forget();
    applyChange(page, signedOut);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const account = useAccountState(notices.setError, forgetSignedIn);
  const composer = useComposerState(account.account !== null);
  const capabilities = useCapabilities({ setRecent: project.setRecent, setAccount: account.setAccount });

  const page: Page = {
    alive,
    notices,
    account,
    capabilities,
    conversation,
    composer,
    chats,
    project,
    task,
    targets,
    panel,
    setPanel,
    starter,
    setStarter,
    word,
    setWord,
    setMenus,
    focusComposer: () => field.current?.focus(),
  };
  const get = useLatest(page);
  const [actions] = useState(() => pageActions(get));

  // The task of the project just opened, restored by the back end when it kept one.
  const projectPath = project.project?.path ?? null;
  useEffect(() => {
    if (native && projectPath !== null) actions.tasks.loadSnapshot(projectPath);
  }, [projectPath, actions]);

  const taskPanel = useTaskPanel({
    project: projectPath,
    snapshot: task.snapshot,
    running: task.running,
    shown: task.panelShown,
    checkCommand: task.checkCommand,
    answered: actions.projects.taskAnswered,
  });

  const free = isFree(page);
  const send = sendButton({
    native,
    text: composer.text,
    workMode: composer.workMode,
    webSearch: composer.webSearch,
    attached: conversation.attachment !== null,
    projectOpen: project.project !== null,
    projectBusy: project.busy,
    fileEdited: project.fileEdited,
    asking: conversation.asking,
    starterOpen: starter !== null,
    signedIn: account.account !== null,
    quotaReached: quotaReached(account.account),
    searchQuoted: composer.quote?.web_search === true,
  });

  const togglePanel = (next: Panel) => {
    setToolsOpen(false);
    setPanel((current) => toggledPanel(current, next));
  };
  const openConnections = (kind: "browser" | "ssh") => {
    targets.setConnection((current) => (kind === "browser" ? { kind, target: current.target } : { kind, target: "" }));
    togglePanel("connections");
  };

  const services = usePageServices(page, actions);
  const messageActions = useMessageActions(page, actions);
  const views = {
    ...panelViews(services),
    notes: (
      <NotesPanel
        text={project.notesText}
        setText={project.setNotesText}
        asking={conversation.asking}
        busy={project.busy}
        create={actions.projects.createNotes}
        close={actions.projects.closeNotes}
      />
    ),
  };

  return (
    <PageGroups page={page}>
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
          asking={conversation.asking}
          undo={{
            count: project.undoCount,
            // An undo reads the open file again, which would drop unsaved typing.
            disabled: project.busy || task.running || project.fileEdited,
            run: actions.projects.undo,
          }}
        />
        <Notices updates={updates} account={account} notices={notices} confirmClick={() => confirmClick(services)} />
        <div className={workspaceClass(panel, navigator)}>
          <Navigator shown={navigator} free={free} panel={panel} setPanel={setPanel} actions={actions.navigation} />
          <Conversation
            searching={composer.webSearch && send.effective === "chat"}
            free={free}
            toggleTaskPanel={() => {
              setPanel(null);
              task.setPanelShown(!task.panelShown);
            }}
            terminalShown={panel === "terminal"}
            starter={starter}
            setStarter={setStarter}
            word={word}
            setWord={setWord}
            services={services}
            actions={messageActions}
            fork={actions.navigation.fork}
            stopTask={actions.tasks.stop}
            taskPanel={project.project && <TaskPanel panel={taskPanel} />}
            composer={
              <>
                <Composer
                  free={free}
                  send={send}
                  menus={menus}
                  setMenus={setMenus}
                  field={field}
                  actions={actions.composerView}
                />
                {usageLine(conversation.usage) && <p className="usage">{usageLine(conversation.usage)}</p>}
              </>
            }
          />
          <SidePanel
            panel={panel}
            close={() => setPanel(null)}
            views={views}
            fileComparison={
              project.openFile && (
                <FileComparison
                  file={project.openFile}
                  asking={conversation.asking}
                  canApply={project.fileEdited && !project.busy && !task.running}
                  setEdited={project.setEdited}
                  attach={conversation.setAttachment}
                  apply={actions.projects.applyEdit}
                />
              )
            }
          />
        </div>
      </div>
    </PageGroups>
  );
}
