// The task panel's state and actions. They live with the task, above the panel: an accept,
// reject or check that answers after the panel was hidden still lands, because the back end
// has written the files by then. Answers count only while the same project is open; the
// state starts afresh for every project and every task.
import { useState } from "react";
import { call } from "../bridge/commands";
import type { GitReview, TaskProposal, TaskSnapshot, TerminalResult } from "../bridge/records";
import { useAction, useCancellableEffect } from "../core/lifetime";
import { errorText } from "../bridge/errors";

interface PanelState {
  scope: string;
  picked: string | null;
  proposal: { file: string; value: TaskProposal } | null;
  error: string;
  check: TerminalResult | null;
  git: GitReview | null;
}

const fresh = (scope: string): PanelState => ({
  scope,
  picked: null,
  proposal: null,
  error: "",
  check: null,
  git: null,
});

export interface TaskPanelInputs {
  project: string | null;
  snapshot: TaskSnapshot | null;
  running: boolean;
  shown: boolean;
  checkCommand: string;
  // An answer's snapshot, with the file it accepted (null for a reject or a check).
  answered(snapshot: TaskSnapshot, accepted: string | null): void;
}

// The chosen file: the one picked while it still has a draft, else the first draft.
export function chosenFile(files: readonly string[], picked: string | null): string | null {
  return picked !== null && files.includes(picked) ? picked : (files[0] ?? null);
}

export function useTaskPanel(inputs: TaskPanelInputs) {
  const { project, snapshot, running } = inputs;
  const scope = `${project ?? ""}\n${snapshot?.id ?? ""}`;
  const [stored, setStored] = useState<PanelState>(() => fresh(scope));
  const state = stored.scope === scope ? stored : fresh(scope);
  const patch = (changes: Partial<PanelState>) =>
    setStored((previous) => ({ ...(previous.scope === scope ? previous : fresh(scope)), ...changes }));
  const action = useAction({ owner: { project }, failed: (error) => patch({ error }) });

  const files = snapshot?.files ?? [];
  const file = chosenFile(files, state.picked);
  const id = snapshot?.id;
  const proposalShown = inputs.shown && project !== null;

  // The proposal of the chosen file while the panel shows; a newer request drops an older answer.
  useCancellableEffect(
    (current) => {
      patch({ proposal: null });
      if (!proposalShown || project === null || id === undefined || file === null) return;
      call("task_proposal", { project, id, file }).then(
        (value) => current() && patch({ proposal: { file, value } }),
        (failure) => current() && patch({ error: errorText(failure) }),
      );
    },
    [proposalShown, project, id, file, snapshot?.accepted],
  );

  // Every action: only while no agent runs and the panel is not busy.
  const act = <T>(work: () => Promise<T>, done: (value: T) => void) => {
    if (running || action.busy || project === null) return;
    void action.run(work, done, { start: () => patch({ error: "" }) });
  };

  const loaded = state.proposal !== null && state.proposal.file === file ? state.proposal.value : null;
  return {
    busy: action.busy,
    error: state.error,
    check: state.check,
    git: state.git,
    files,
    file,
    loaded,
    pick(path: string) {
      patch({ picked: path, error: "" });
    },
    accept(text: string) {
      if (!snapshot || !file || !loaded) return;
      const base = loaded.original?.hash ?? null;
      act(
        () => call("task_accept", { project: project!, id: snapshot.id, file, base, text }),
        (next) => {
          patch({ proposal: null, git: null, check: null });
          inputs.answered(next, file);
        },
      );
    },
    reject() {
      if (!snapshot || !file) return;
      act(
        () => call("task_reject", { project: project!, id: snapshot.id, file }),
        (next) => inputs.answered(next, null),
      );
    },
    runCheck() {
      const script = inputs.checkCommand.trim();
      if (!snapshot || script === "") return;
      act(
        () => call("task_test", { project: project!, id: snapshot.id, script }),
        (answer) => {
          patch({ check: answer.result });
          inputs.answered(answer.task, null);
        },
      );
    },
    review() {
      if (!snapshot) return;
      act(
        () => call("task_git", { project: project!, id: snapshot.id }),
        (git) => patch({ git }),
      );
    },
  };
}

export type TaskPanelState = ReturnType<typeof useTaskPanel>;
