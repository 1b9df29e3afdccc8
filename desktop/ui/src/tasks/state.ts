// Agent task group: the open project's task snapshot, whether its panel is shown, the
// progress of a running task, its summary, the stopping flag and the check command.
import { useState } from "react";
import type { AgentEvent, TaskSnapshot, TaskStatus } from "../bridge/records";

export function useTaskState() {
  const [snapshot, setSnapshot] = useState<TaskSnapshot | null>(null);
  const [running, setRunning] = useState(false);
  const [panelShown, setPanelShown] = useState(false);
  const [progress, setProgress] = useState("");
  const [steps, setSteps] = useState<string[]>([]);
  const [summary, setSummary] = useState("");
  const [stopping, setStopping] = useState(false);
  const [checkCommand, setCheckCommand] = useState("");
  return {
    snapshot,
    setSnapshot,
    running,
    setRunning,
    panelShown,
    setPanelShown,
    progress,
    setProgress,
    steps,
    setSteps,
    summary,
    setSummary,
    stopping,
    setStopping,
    checkCommand,
    setCheckCommand,
  };
}

export type TaskState = ReturnType<typeof useTaskState>;

export function eventText(event: AgentEvent): string {
  return event.kind === "thinking" ? `Шаг ${event.step} из ${event.max_steps} · Модель` : event.label;
}

export const STATUS_TEXT: Record<TaskStatus, string> = {
  completed: "Анализ завершён",
  failed: "Агент прервался",
  stopped: "Агент остановлен",
  limited: "Достигнут предел шагов",
};

// The closing message of a run: the summary, then the changed files under their heading.
export function runMessage(summary: string, changed: readonly string[]): string {
  const parts = [summary, changed.length > 0 ? `Предложенные файлы\n${changed.join("\n")}` : ""];
  return parts.filter((part) => part !== "").join("\n\n");
}
