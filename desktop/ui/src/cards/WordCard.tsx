// The Word card: a new document, an edited copy of one, or two documents compared side by
// side; the text can be saved as .docx or go into the chat. The back end opens the dialogs.
import { useState } from "react";
import { call } from "../bridge/commands";
import type { WordDocument } from "../bridge/records";
import type { WordCardProps, WordCardKind } from "../core/slots";
import { utf8Length } from "../tasks/context";
import { DiffEditor } from "../editor/DiffEditor";
import { useAction } from "../core/lifetime";
import { StatusLines } from "../panels/StatusLines";
import { WORD_CHAT_BYTES, wordChat } from "./cards";

const TITLES: Record<WordCardKind, string> = {
  create: "Новый документ Word",
  edit: "Правка документа Word",
  compare: "Сравнение документов Word",
};

// Each opening starts afresh: nothing of an earlier card survives.
export function WordCard(props: WordCardProps) {
  return <WordCardBody key={props.view.generation} {...props} />;
}

function WordCardBody({ view, close, services }: WordCardProps) {
  const { kind } = view;
  const comparing = kind === "compare";
  const [first, setFirst] = useState<WordDocument | null>(null);
  const [second, setSecond] = useState<WordDocument | null>(null);
  const [text, setText] = useState(view.text ?? "");
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  const { busy, run } = useAction({ failed: setError });

  // A card's answers count while it is shown.
  const action = (body: () => Promise<void>) =>
    run(body, undefined, {
      start: () => {
        setStatus("");
        setError("");
      },
    });
  const choose = (which: "first" | "second") =>
    void action(async () => {
      const document = await call("open_word");
      if (document === null) return;
      if (which === "second") setSecond(document);
      else {
        setFirst(document);
        if (!comparing) setText(document.text);
      }
    });
  const save = () =>
    void action(async () => {
      const name = await call("save_word", { text });
      if (name !== null) setStatus(`Сохранён файл «${name}»`);
    });
  const toChat = () =>
    void action(async () => {
      const chat = wordChat(first, second, text, comparing);
      if (utf8Length(chat.text) > WORD_CHAT_BYTES) {
        setError("Для чата выберите фрагмент текста до 32 Кбайт. Сравнение целых документов доступно в этой карточке.");
        return;
      }
      services.attach({ label: chat.label, text: chat.text, kind: "word" });
      services.setWorkMode("chat");
      close();
      services.focusComposer();
    });

  const blank = text.trim() === "";
  const both = first !== null && second !== null;
  const showText = !comparing && (kind === "create" || first !== null);
  const files: [string, WordDocument | null, "first" | "second"][] =
    kind === "edit"
      ? [["Открыть .docx", first, "first"]]
      : comparing
        ? [
            ["Выбрать первый документ", first, "first"],
            ["Выбрать второй документ", second, "second"],
          ]
        : [];

  return (
    <section className="starter-card word-card" aria-label={TITLES[kind]}>
      <div className="starter-heading">
        <h3>{TITLES[kind]}</h3>
        <button type="button" className="quiet-icon" aria-label="Закрыть работу с Word" disabled={busy} onClick={close}>
          ×
        </button>
      </div>
      {files.length > 0 && (
        <div className="word-files" role="group">
          {files.map(([label, document, which]) => (
            <button type="button" key={which} disabled={busy} onClick={() => choose(which)}>
              {label}
              {document && <small> · {document.name}</small>}
            </button>
          ))}
        </div>
      )}
      {comparing &&
        first &&
        second &&
        (first.text === second.text ? (
          <p className="tool-note" role="status">
            Текст документов совпадает
          </p>
        ) : (
          <div role="group" aria-label="Различия в тексте документов">
            <div className="diff-labels">
              <span>{first.name}</span>
              <span>{second.name}</span>
            </div>
            <DiffEditor original={first.text} compare={second.text} />
          </div>
        ))}
      {showText && (
        <label className="word-text">
          Текст документа
          <textarea
            rows={7}
            maxLength={160_000}
            value={text}
            disabled={busy}
            onChange={(event) => setText(event.target.value)}
          />
        </label>
      )}
      {kind !== "create" && (
        <p className="tool-note">
          Здесь доступен основной текст. Стили, изображения и другие элементы исходного файла остаются в оригинале.
        </p>
      )}
      <div className="word-actions">
        {!comparing && (
          <button type="button" className="primary" disabled={busy || blank} onClick={save}>
            {kind === "edit" ? "Сохранить копию .docx" : "Сохранить .docx"}
          </button>
        )}
        <button type="button" disabled={busy || (comparing ? !both : blank)} onClick={toChat}>
          Добавить текст в чат
        </button>
      </div>
      <StatusLines message={status} error={error} />
    </section>
  );
}
