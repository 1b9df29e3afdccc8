// What a task's progress and its end read as: a step of the run, a status, the closing message.
import type { AgentEvent, TaskStatus } from "../bridge/records";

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
