// "Быстродействие Windows": a measurement with the power setting in force, a change of plan or
// mode after the back end's confirmation with the way back, and a repeated measurement shown
// beside the first one.
import { useState } from "react";
import { call } from "../bridge/commands";
import type { PowerDiagnosis, PowerPlan, PowerStatus } from "../bridge/records";
import { useAction } from "../core/lifetime";
import { StatusLines } from "../panels/StatusLines";
import { bytesText, kibText, planName } from "./cards";

interface Change {
  before: PowerPlan;
  after: PowerPlan;
}

export function DiagnosticsCard({ diagnosis: first }: { diagnosis: PowerDiagnosis }) {
  const [diagnosis, setDiagnosis] = useState(first);
  const [compared, setCompared] = useState(false);
  const [change, setChange] = useState<Change | null>(null);
  const [choice, setChoice] = useState("");
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  const { busy, run } = useAction({ failed: setError });

  const { data, power, power_error } = diagnosis;
  const modes = power?.kind === "ac_mode";
  const others = power ? power.available.filter((plan) => plan.id !== power.current.id) : [];
  const canReturn = change !== null && power !== null && power.current.id === change.after.id;

  // A card's answers count while it is shown.
  const action = (body: () => Promise<void>) =>
    run(body, undefined, {
      start: () => {
        setStatus("");
        setError("");
      },
    });
  const measure = async () => {
    const next = await call("windows_diagnose");
    setDiagnosis(next);
    setCompared(true);
  };
  // Switches from the plan in force to `target`; the back end asks the user first.
  const switchTo = async (current: PowerStatus, target: string, remember: (answer: PowerStatus) => void) => {
    const answer = await call("windows_change_power", { expected: current.current.id, target });
    if (answer === null) {
      setStatus("Изменение отменено.");
      return;
    }
    setDiagnosis((shown) => ({ ...shown, power: answer, power_error: null }));
    remember(answer);
    setStatus(`Настройка проверена. ${planName(answer.current)}.`);
    await measure();
  };
  const apply = () => {
    if (!power || !choice) return;
    void action(() =>
      switchTo(power, choice, (answer) => {
        setChange({ before: power.current, after: answer.current });
        setChoice("");
      }),
    );
  };
  const giveBack = () => {
    if (!power || !change) return;
    void action(() => switchTo(power, change.before.id, () => setChange(null)));
  };

  const cpu = data.cpu_percent === null ? "Нет данных" : `${data.cpu_percent}%`;
  const firstCpu = compared && first.data.cpu_percent !== null ? ` · исходный замер ${first.data.cpu_percent}%` : "";
  const memory = `${kibText(data.memory_free_kib)} из ${kibText(data.memory_total_kib)}`;
  const firstMemory = compared ? ` · было ${kibText(first.data.memory_free_kib)}` : "";
  const word = modes ? "режим" : "план";

  return (
    <section className="chat-tool-card" aria-label="Быстродействие Windows">
      <dl>
        <dt>Процессор</dt>
        <dd>
          {cpu}
          {firstCpu}
        </dd>
        <dt>Свободная память</dt>
        <dd>
          {memory}
          {firstMemory}
        </dd>
        <dt>Свободное место {data.drive}</dt>
        <dd>
          {bytesText(data.disk_free_bytes)} из {bytesText(data.disk_total_bytes)}
        </dd>
        <dt>{modes ? "Режим при питании от сети" : "План питания"}</dt>
        <dd>{power ? planName(power.current) : (power_error ?? "Нет данных")}</dd>
      </dl>
      {data.startup.length > 0 && (
        <details>
          <summary>Программы в автозагрузке</summary>
          {data.startup.map((name) => (
            <div key={name}>{name}</div>
          ))}
        </details>
      )}
      {others.length > 0 ? (
        <label>
          {modes ? "Другой режим питания" : "Другой план питания"}
          <select value={choice} disabled={busy} onChange={(event) => setChoice(event.target.value)}>
            <option value="">{modes ? "Выбрать режим" : "Выбрать план"}</option>
            {others.map((plan) => (
              <option key={plan.id} value={plan.id}>
                {planName(plan)}
              </option>
            ))}
          </select>
        </label>
      ) : (
        <p className="tool-note">Другие планы питания Windows сейчас недоступны.</p>
      )}
      <div className="browser-actions">
        {others.length > 0 && (
          <button type="button" disabled={busy || !choice} onClick={apply}>
            {modes ? "Применить режим" : "Применить план"}
          </button>
        )}
        {canReturn && (
          <button type="button" disabled={busy} onClick={giveBack}>
            Вернуть прежний {word}
          </button>
        )}
        <button type="button" disabled={busy} onClick={() => void action(measure)}>
          Повторить замер
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={() => void action(async () => void (await call("open_system_settings", { section: "startup" })))}
        >
          Открыть автозагрузку
        </button>
      </div>
      {busy && <p className="tool-note">Проверяем настройки Windows…</p>}
      <StatusLines message={status} error={error} />
      {compared && (
        <p className="tool-note">
          Нагрузка меняется со временем. Сравнивайте замеры при одинаковых запущенных программах.
        </p>
      )}
    </section>
  );
}
