// The composer's two menus before its text field: the project menu above it and the quick
// actions beside it. Their open state belongs to the page (`Menus`).
import { native } from "../bridge/native";
import type { Starter } from "../bridge/records";
import { Disclosure } from "../core/Disclosure";
import { useCapabilitiesGroup, useConversationGroup, useProjectGroup } from "../core/groups/context";
import type { DismissRules } from "../core/menus";
import type { Menus } from "../core/page";
import type { WordCardKind } from "../core/slots";
import { projectEntries } from "../projects/entries";
import type { NavigationActions } from "../projects/navigation";

// A menu's open state and its change, by the menu's name.
export interface MenuSlots {
  menus: Menus;
  setMenu(name: keyof Menus, open: boolean): void;
}

const PRESS_OR_ESCAPE: DismissRules = { outsidePress: true, escape: true };

export interface ProjectMenuProps extends MenuSlots {
  free: boolean;
  actions: Pick<NavigationActions, "closeProject" | "openEntry" | "openFromDialog">;
}

// The open project's label, and the other projects, "Без проекта" and another folder to open.
export function ProjectMenu({ menus, setMenu, free, actions }: ProjectMenuProps) {
  const project = useProjectGroup();
  const menuEntry = (action: () => void) => () => {
    setMenu("project", false);
    action();
  };
  return (
    <Disclosure
      className="context-menu"
      open={menus.project}
      setOpen={(open) => setMenu("project", open)}
      rules={PRESS_OR_ESCAPE}
      summary={
        <>
          <span className="folder-icon" aria-hidden="true" />
          {project.project?.label ?? "Выбрать проект"}
        </>
      }
    >
      <div className="context-options">
        <button type="button" disabled={!free} onClick={menuEntry(actions.closeProject)}>
          Без проекта
        </button>
        {projectEntries(project.recent, project.project).map((entry) => (
          <button
            key={entry.path}
            type="button"
            title={entry.path}
            disabled={!free}
            onClick={menuEntry(() => actions.openEntry(entry))}
          >
            {entry.label}
          </button>
        ))}
        <button type="button" disabled={!free || !native} onClick={menuEntry(actions.openFromDialog)}>
          Открыть другую папку…
        </button>
      </div>
    </Disclosure>
  );
}

export interface QuickMenuProps extends MenuSlots {
  free: boolean;
  // Puts an example into the field.
  fill(text: string): void;
  openWordCard(kind: WordCardKind): void;
  openStarter(kind: Starter): void;
}

export function QuickMenu({ menus, setMenu, free, fill, openWordCard, openStarter }: QuickMenuProps) {
  const { asking } = useConversationGroup();
  const { voiceTyping } = useCapabilitiesGroup();
  return (
    <Disclosure
      className="quick-menu"
      open={menus.quick}
      setOpen={(open) => setMenu("quick", open)}
      rules={PRESS_OR_ESCAPE}
      summary="＋"
      summaryLabel="Действия и примеры"
      summaryTitle="Действия и примеры"
    >
      <div className="context-options">
        <button type="button" disabled={!native || asking} onClick={() => openWordCard("create")}>
          Документ Word
        </button>
        <button type="button" disabled={!native || asking} onClick={() => openWordCard("edit")}>
          Редактировать Word
        </button>
        <button type="button" disabled={!native || asking} onClick={() => openWordCard("compare")}>
          Сравнить документы Word
        </button>
        {voiceTyping && (
          <button type="button" disabled={asking} onClick={() => fill("Настрой быстродействие Windows")}>
            Настройки Windows
          </button>
        )}
        <button type="button" disabled={!native || asking} onClick={() => fill("Посмотри сайт ")}>
          Посмотреть сайт
        </button>
        <button type="button" disabled={!native || !free} onClick={() => openStarter("django")}>
          Сайт на Django
        </button>
        <button type="button" disabled={!native || !free} onClick={() => openStarter("canvas")}>
          Создать игру
        </button>
      </div>
    </Disclosure>
  );
}
