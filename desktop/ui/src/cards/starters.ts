// The starter templates and the first message of a project made from one.
import type { Starter, Workspace } from "../bridge/records";
import type { PageMessage } from "../core/message";

export const STARTERS: readonly { id: Starter; title: string; description: string }[] = [
  { id: "django", title: "Python · Django", description: "Сайт с главной страницей, тестом и инструкциями запуска." },
  { id: "canvas", title: "Браузер · Canvas", description: "Игра с клавиатурой, сенсорными кнопками и счётом." },
  { id: "godot", title: "Godot 4 · GDScript", description: "Проект с 2D-сценой и управлением с клавиатуры." },
];

// A starter's title stands for its id; an id not in the table stands for itself.
export const starterTitle = (id: string) => STARTERS.find((starter) => starter.id === id)?.title ?? id;

export function starterMessage(workspace: Workspace, starter: Starter): PageMessage {
  const canvas = starter === "canvas";
  const next = canvas ? "Откройте index.html в браузере." : "Инструкции запуска находятся в README.md.";
  const message: PageMessage = {
    role: "assistant",
    content: `Проект «${workspace.label}» создан на основе ${starterTitle(starter)}. ${next}`,
  };
  if (canvas) message.previewProject = workspace.path;
  return message;
}
