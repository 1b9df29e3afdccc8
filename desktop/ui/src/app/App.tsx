// The root view: owns the state the user sees, makes the start-up calls and lays out the
// title bar, the notices and the work area with its navigator, conversation and side panel.
// The groups of state live in their own hooks; the actions that span groups read the page
// through `get`, which always answers the latest render's values.
import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import { native } from "../bridge/native";
import type { Starter } from "../bridge/records";
import { confirmClick, panelViews } from "../panels";
import { Composer } from "../composer/Composer";
import { composerActions } from "../composer/run";
import { sendButton } from "../composer/send";
import { useComposerState } from "../core/groups/composer";
import { conversationActions } from "../conversation/actions";
import { Conversation } from "../conversation/Conversation";
import type { MessageActions } from "../conversation/MessageItem";
import { useConversationState, usageLine } from "../core/groups/conversation";
import { projectActions } from "../projects/actions";
import { projectEntries, type ProjectEntry } from "../projects/entries";
import { FileComparison, NotesPanel } from "../projects/FilePanels";
import { Navigator } from "../projects/Navigator";
import { useChatsState } from "../core/groups/chats";
import { taskActions } from "../tasks/actions";
import { useTaskPanel } from "../tasks/panel";
import { TaskPanel } from "../tasks/TaskPanel";
import { useTaskState } from "../core/groups/task";
import { quotaReached, useAccountState } from "../core/groups/account";
import { applyChange } from "../core/change";
import { signedOut } from "./signed_out";
import { useCapabilities } from "../core/capabilities";
import { toggledPanel, workspaceClass, type Panel } from "../core/layout";
import { useLatest, useMounted } from "../core/lifetime";
import { Notices } from "./Notices";
import { useNoticeState } from "../core/groups/notices";
import { isFree, slashed, type Menus, type Page } from "../core/page";
import { useProjectState } from "../core/groups/project";
import { SidePanel } from "./SidePanels";
import type { PageServices, StarterChoice, WordCardKind, WordCardView } from "../core/slots";
import { useStable } from "../core/stable";
import { useTargetState } from "../core/groups/targets";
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

  const [actions] = useState(() => {
    const conversation = conversationActions(get);
    const projects = projectActions(get);
    const tasks = taskActions(get);
    const openWordCard = (kind: WordCardKind, text?: string) => {
      const page = get();
      page.setWord({ kind, text, generation: (page.word?.generation ?? 0) + 1 });
      page.setStarter(null);
      page.setPanel(null);
      page.setMenus((menus) => ({ ...menus, quick: false }));
    };
    const composer = composerActions(get, { conversation, startTask: tasks.start, openWordCard });
    return { conversation, projects, tasks, composer, openWordCard };
  });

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
  const signedIn = account.account !== null;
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
    signedIn,
    quotaReached: quotaReached(account.account),
    searchQuoted: composer.quote?.web_search === true,
  });
  const effective = send.effective;

  const togglePanel = (next: Panel) => {
    setToolsOpen(false);
    setPanel((current) => toggledPanel(current, next));
  };
  const openConnections = (kind: "browser" | "ssh") => {
    targets.setConnection((current) => (kind === "browser" ? { kind, target: current.target } : { kind, target: "" }));
    togglePanel("connections");
  };
  const openStarter = (kind: Starter) => {
    setWord(null);
    setStarter({ kind, task: "" });
  };
  const startTask: PageServices["startTask"] = (text, mode, path, history) =>
    actions.tasks.start(text, mode, path, history);

  const services = useStable<PageServices>({
    native,
    asking: conversation.asking,
    free,
    account: account.account,
    quotaReached: quotaReached(account.account),
    project: project.project,
    projectBusy: project.busy,
    setProjectBusy: project.setBusy,
    terminalAvailable: capabilities.terminal,
    voiceTyping: capabilities.voiceTyping,
    chat: chats.currentId,
    showError: notices.setError,
    notices,
    attach: conversation.setAttachment,
    setWorkMode: composer.setWorkMode,
    focusComposer: page.focusComposer,
    connection: targets.connection,
    setConnection: targets.setConnection,
    terminalCommand: targets.terminalCommand,
    setTerminalCommand: targets.setTerminalCommand,
    pointer: targets.pointer,
    setPointer: targets.setPointer,
    openPanel: (next) => setPanel(next),
    closePanel: () => setPanel(null),
    closeStarterAndTask: () => {
      setStarter(null);
      task.setPanelShown(false);
    },
    localExchange: actions.conversation.localExchange,
    followLink: actions.conversation.followLink,
    openProjectFolder: actions.projects.openFolder,
    adoptProject: actions.projects.adopt,
    startTask,
  });

  const openSource = (url: string) => {
    targets.setConnection({ kind: "browser", target: url });
    setPanel("connections");
    call("preview_site", { address: url }).catch((failure) => notices.setError(errorText(failure)));
  };
  const messageActions = useStable<MessageActions>({
    openWordCard: (text) => actions.openWordCard("create", text),
    openGame: (path) => {
      call("open_project_html", { project: path }).catch((failure) => notices.setError(errorText(failure)));
    },
    offerClick: (address, label) => notices.setConfirmation({ address, label }),
    openLink: (address) => {
      targets.setConnection({ kind: "browser", target: address });
      setPanel("connections");
    },
    openCommand: (text) => {
      targets.setTerminalCommand(text);
      setPanel("terminal");
    },
    openSource,
  });

  const entries = projectEntries(project.recent, project.project);
  const openEntry = (entry: ProjectEntry) => {
    if (!free) return;
    if (entry.active) field.current?.focus();
    else actions.projects.openRecent(entry.path);
  };
  const newChatIn = (entry: ProjectEntry) => {
    if (!free) return;
    if (entry.active) actions.projects.newChat();
    else actions.projects.openRecent(entry.path, "new");
  };
  const openChat = (chat: (typeof chats.saved)[number]) => {
    if (!free) return;
    const open = project.project;
    if (open ? slashed(chat.project) === slashed(open.path) : chat.project === "")
      actions.projects.switchTo({ kind: "saved", chat });
    else if (chat.project !== "") actions.projects.openRecent(chat.project, chat);
    else actions.projects.close(chat);
  };

  const editedFile = project.fileEdited && project.openFile ? project.openFile.path : null;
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
        <Navigator
          shown={navigator}
          free={free}
          occupied={conversation.asking || project.busy || project.fileEdited}
          entries={entries}
          project={project.project}
          chat={chats.currentId}
          messages={conversation.messages}
          saved={chats.saved}
          filter={project.filter}
          setFilter={project.setFilter}
          openFile={project.openFile?.path ?? null}
          panel={panel}
          setPanel={setPanel}
          newChat={() => free && actions.projects.newChat()}
          openFromDialog={actions.projects.openFromDialog}
          openEntry={openEntry}
          newChatIn={newChatIn}
          forget={(entry) => free && actions.projects.forget(entry.path)}
          openChat={openChat}
          openNotes={actions.projects.openNotes}
          readFile={actions.projects.readFile}
          createProject={() => free && openStarter("django")}
        />
        <Conversation
          messages={conversation.messages}
          streamed={conversation.streamed}
          liveSources={conversation.liveSources}
          asking={conversation.asking}
          searching={composer.webSearch && effective === "chat"}
          free={free}
          project={project.project}
          projectBusy={project.busy}
          task={task}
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
          fork={() => free && actions.projects.fork()}
          stopTask={actions.tasks.stop}
          taskPanel={
            project.project && (
              <TaskPanel
                snapshot={task.snapshot}
                running={task.running}
                steps={task.steps}
                summary={task.summary}
                checkCommand={task.checkCommand}
                setCheckCommand={task.setCheckCommand}
                canCheck={capabilities.terminal}
                editedFile={editedFile}
                panel={taskPanel}
                close={() => task.setPanelShown(false)}
              />
            )
          }
          composer={
            <>
              <Composer
                composer={composer}
                free={free}
                asking={conversation.asking}
                signedIn={signedIn}
                attachment={conversation.attachment}
                setAttachment={conversation.setAttachment}
                projectLabel={project.project?.label ?? null}
                voiceTyping={capabilities.voiceTyping}
                showError={notices.setError}
                effective={effective}
                sendEnabled={send.enabled}
                sendLabel={send.label}
                entries={entries}
                menus={menus}
                setMenus={setMenus}
                field={field}
                send={actions.composer.send}
                closeProject={() => free && actions.projects.close()}
                openEntry={openEntry}
                openFromDialog={actions.projects.openFromDialog}
                openWordCard={actions.openWordCard}
                openStarter={openStarter}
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
  );
}
