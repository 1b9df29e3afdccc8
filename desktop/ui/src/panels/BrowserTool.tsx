// The browser tool of "Браузер и SSH": opens and drives the preview windows, lists and fills
// a form field and saves an offered file. Its mode switches live with the panel, so they
// outlast a switch to the SSH tool.
import { useState } from "react";
import { call } from "../bridge/commands";
import { listen, native, saveDialog } from "../bridge/native";
import type { BrowserExcerpt, NavigationAction } from "../bridge/records";
import { useCancellableEffect } from "../core/lifetime";
import { suggested_file_name } from "./file_name";
import { FieldForm, hostOf, type FormList } from "./BrowserForm";
import { defaultFieldValue } from "./connections";

export function useBrowserTool(shown: boolean) {
  const [interactive, setInteractive] = useState(false);
  const [useSession, setUseSession] = useState(false);
  const [offered, setOffered] = useState("");
  const [forms, setForms] = useState<FormList | null>(null);
  const [fieldIndex, setFieldIndex] = useState(0);
  const [fieldValue, setFieldValue] = useState("");

  // Offers arrive only while the browser tool shows; a late one after a switch is ignored.
  useCancellableEffect(
    (current) => {
      if (!shown || !native) return;
      return listen<string>("browser-download", (address) => {
        if (current()) setOffered(address);
      });
    },
    [shown],
  );

  const clearForms = () => {
    setForms(null);
    setFieldIndex(0);
    setFieldValue("");
  };
  return {
    interactive,
    setInteractive(next: boolean) {
      setInteractive(next);
      clearForms();
    },
    useSession,
    setUseSession,
    offered,
    setOffered,
    forms,
    setForms,
    fieldIndex,
    setFieldIndex,
    fieldValue,
    setFieldValue,
    clearForms,
    // What belonged to the target left.
    clearAnswers() {
      clearForms();
      setOffered("");
    },
  };
}

export type BrowserTool = ReturnType<typeof useBrowserTool>;

export function BrowserMode(props: { tool: BrowserTool; disabled: boolean; openInWindow(): void }) {
  const { tool } = props;
  return (
    <>
      <label className="browser-mode">
        <input
          type="checkbox"
          checked={tool.interactive}
          onChange={(event) => tool.setInteractive(event.target.checked)}
        />
        Интерактивный режим
      </label>
      <p className="tool-note">Интерактивный режим включает скрипты сайта в отдельном приватном окне.</p>
      <button type="button" className="primary" disabled={props.disabled} onClick={props.openInWindow}>
        Открыть в Veltra
      </button>
    </>
  );
}

export interface BrowserControlsProps {
  tool: BrowserTool;
  // The address typed in the panel.
  target: string;
  busy: boolean;
  act<T>(work: () => Promise<T>, done?: (value: T) => void): void;
  // A check that the answer still belongs to the panel's tool and target.
  owned(): () => boolean;
  attach(excerpt: BrowserExcerpt): void;
  setMessage(text: string): void;
}

export function BrowserControls({ tool, target, busy, act, owned, attach, setMessage }: BrowserControlsProps) {
  const { interactive, forms, offered } = tool;
  const field = forms?.fields[tool.fieldIndex] ?? null;

  const navigate = (step: NavigationAction) => {
    tool.clearForms();
    act(() => call("browser_navigation", { action: step }));
  };
  const excerpt = () =>
    act(
      () => call("browser_excerpt"),
      (page) => {
        attach(page);
        setMessage("Цитата добавлена к черновику сообщения.");
      },
    );
  const findForms = () =>
    act(
      () => call("browser_forms"),
      (list) => {
        tool.setForms(list);
        tool.setFieldIndex(0);
        tool.setFieldValue(list.fields[0] ? defaultFieldValue(list.fields[0]) : "");
      },
    );
  const fill = () => {
    if (!forms || !field) return;
    act(
      () => call("browser_fill", { address: forms.address, field, value: tool.fieldValue }),
      () => {
        tool.setFieldValue("");
        setMessage(`Поле «${field.label}» заполнено. Форму можно проверить в окне сайта.`);
      },
    );
  };
  const save = () => {
    const current = owned();
    act(
      async () => {
        const source = (offered || target).trim();
        const name = suggested_file_name(source);
        const destination = await saveDialog({ title: "Сохранить файл из браузера", defaultPath: name });
        if (destination === null || !current()) return false;
        await call("save_browser_file", {
          address: source,
          destination,
          browserSession: interactive && tool.useSession,
        });
        return true;
      },
      (saved) => {
        if (!saved) return;
        tool.setOffered("");
        setMessage("Файл сохранён.");
      },
    );
  };

  return (
    <>
      <div className="browser-actions" role="group" aria-label="Навигация браузера">
        <button type="button" disabled={busy || !interactive} onClick={() => navigate("back")}>
          Назад
        </button>
        <button type="button" disabled={busy || !interactive} onClick={() => navigate("forward")}>
          Вперёд
        </button>
        <button type="button" disabled={busy} onClick={() => navigate("reload")}>
          Обновить
        </button>
      </div>
      <button type="button" disabled={busy || !interactive} onClick={excerpt}>
        Добавить текст страницы в чат
      </button>
      <button type="button" disabled={busy || !interactive} onClick={findForms}>
        Найти поля формы
      </button>
      {forms && (
        <p className="tool-note">
          {forms.fields.length === 0 ? "Подходящих полей на странице нет." : hostOf(forms.address)}
        </p>
      )}
      {forms && field && (
        <FieldForm
          forms={forms}
          field={field}
          fieldIndex={tool.fieldIndex}
          choose={(index) => {
            tool.setFieldIndex(index);
            tool.setFieldValue(defaultFieldValue(forms.fields[index]));
          }}
          value={tool.fieldValue}
          setValue={tool.setFieldValue}
          busy={busy}
          fill={fill}
        />
      )}
      {offered && (
        <div className="browser-download">
          <span>Сайт предложил файл</span>
          <code>{offered}</code>
          <button type="button" onClick={() => tool.setOffered("")}>
            Скрыть ссылку
          </button>
        </div>
      )}
      {interactive && (
        <label className="browser-mode">
          <input
            type="checkbox"
            checked={tool.useSession}
            onChange={(event) => tool.setUseSession(event.target.checked)}
          />
          Использовать сеанс открытого сайта для загрузки
        </label>
      )}
      <button type="button" disabled={busy || (!offered && !target.trim())} onClick={save}>
        Сохранить файл по ссылке
      </button>
    </>
  );
}
