// "Новый проект": a starter template written into an empty folder the user picks, opened as
// the project with a new chat; a task typed with the choice starts on it right away.
import { call } from "../bridge/commands";
import { openDialog } from "../bridge/native";
import { attempt, useLatest } from "../core/lifetime";
import type { StarterCardProps } from "../core/slots";
import { STARTERS, starterMessage } from "./starters";

export function StarterCard({ choice, setChoice, services }: StarterCardProps) {
  // The services of the latest render: the sign-in and quota may change while the dialog is open.
  const latest = useLatest(services);
  const busy = services.projectBusy;

  // The project the back end creates belongs to the page, whether or not the card still shows.
  const create = () => {
    if (busy || !services.free) return;
    const { kind: starter, task } = choice;
    void attempt(
      async () => {
        const path = await openDialog({ directory: true, multiple: false, title: "Выберите пустую папку проекта" });
        return typeof path === "string" ? await call("create_workspace", { path, starter }) : null;
      },
      (workspace) => {
        if (!workspace) return;
        const message = starterMessage(workspace, starter);
        const now = latest();
        now.adoptProject(workspace, [message]);
        now.setWorkMode("auto");
        setChoice(null);
        if (task && now.account !== null && !now.quotaReached)
          now.startTask(task, "workspace_write", workspace.path, [message]);
      },
      {
        begin: () => {
          services.setProjectBusy(true);
          services.showError("");
        },
        current: () => true,
        failed: (text) => latest().showError(text),
        end: () => latest().setProjectBusy(false),
      },
    );
  };

  return (
    <section className="starter-card" aria-label="Новый проект">
      <fieldset disabled={busy}>
        <div className="starter-heading">
          <h3>Новый проект</h3>
          <button
            type="button"
            className="quiet-icon"
            aria-label="Закрыть выбор шаблона"
            onClick={() => setChoice(null)}
          >
            ×
          </button>
        </div>
        <fieldset>
          <legend>Выберите основу</legend>
          {STARTERS.map((starter) => (
            <label className="starter-option" key={starter.id}>
              <input
                type="radio"
                name="starter"
                value={starter.id}
                checked={choice.kind === starter.id}
                onChange={() => setChoice({ ...choice, kind: starter.id })}
              />
              <span>
                <strong>{starter.title}</strong>
                <small>{starter.description}</small>
              </span>
            </label>
          ))}
        </fieldset>
        <button type="button" className="primary" onClick={() => void create()}>
          {busy ? "Создаём проект…" : "Выбрать пустую папку"}
        </button>
      </fieldset>
    </section>
  );
}
