// Starting and stopping an agent task, and the task snapshot of the open project.
import { call } from "../bridge/commands";
import { attempt } from "../core/lifetime";
import { channel } from "../bridge/native";
import type { AgentEvent, Mode } from "../bridge/records";
import { restoredText, slashed, type GetPage } from "../core/page";
import { KEPT_MESSAGES, type PageMessage } from "../core/message";
import { build_task_context } from "./context";
import { eventText, runMessage } from "./progress";

export function taskActions(get: GetPage) {
  // Set at once, so that two starts in one event cannot both run.
  // Not `useAction`: these actions are made once for the page, outside any view's render.
  let running = false;

  // The root view's actions answer while the page lives.
  const current = () => get().alive();

  // The snapshot of `project`, kept only while it is still the open project.
  const loadSnapshot = (project: string) =>
    attempt(
      () => call("task_snapshot", { project }),
      (snapshot) => get().task.setSnapshot(snapshot),
      { current: () => current() && isOpen(project), failed: () => get().task.setSnapshot(null) },
    );

  const isOpen = (project: string) => {
    const open = get().project.project;
    return open !== null && slashed(open.path) === slashed(project);
  };

  async function start(typed: string, mode: Mode, project: string, history: PageMessage[]) {
    const page = get();
    const { task, conversation: c, composer, notices } = page;
    if (running) return;
    if (isOpen(project) && (task.snapshot?.files.length ?? 0) > 0) {
      page.setPanel(null);
      task.setPanelShown(true);
      notices.setError("Примите или отклоните черновики предыдущей задачи.");
      return;
    }
    running = true;
    const events = channel<AgentEvent>((event) => {
      const text = eventText(event);
      task.setProgress(text);
      task.setSteps((steps) => [...steps, text]);
    });
    c.setMessages([...history.slice(-KEPT_MESSAGES), { role: "user", content: typed }]);
    composer.setText("");
    notices.setError("");
    c.setAsking(true);
    task.setRunning(true);
    task.setProgress("Открываем задачу…");
    task.setSnapshot(null);
    task.setSteps([]);
    task.setSummary("");
    page.setPanel(null);
    task.setPanelShown(false);
    await attempt(
      () =>
        call("start_agent", {
          role: composer.role,
          model: composer.model || null,
          events,
          job: { task: build_task_context(typed, history), mode, verification: null },
        }),
      (result) => {
        c.setMessages((messages) => [
          ...messages,
          { role: "assistant", content: runMessage(result.summary, result.changed) },
        ]);
        task.setSummary(result.summary);
        if (result.usage) c.setUsage(result.usage);
      },
      {
        current,
        failed: (text) => {
          c.setMessages(history);
          composer.setText((meanwhile) => restoredText(typed, meanwhile));
          notices.setError(text);
        },
        end: () => {
          events.close();
          running = false;
        },
      },
    );
    if (!current()) return;
    await loadSnapshot(project);
    const now = get();
    now.task.setProgress("");
    now.task.setStopping(false);
    now.task.setRunning(false);
    now.account.refresh();
    now.conversation.setAsking(false);
  }

  const stop = () =>
    attempt(() => call("stop_agent"), undefined, {
      begin: () => get().task.setStopping(true),
      current,
      failed: (text) => {
        get().task.setStopping(false);
        get().notices.setError(text);
      },
    });

  return {
    start: (typed: string, mode: Mode, project: string, history: PageMessage[]) =>
      void start(typed, mode, project, history),
    stop: () => void stop(),
    loadSnapshot: (project: string) => void loadSnapshot(project),
  };
}

export type TaskActions = ReturnType<typeof taskActions>;
