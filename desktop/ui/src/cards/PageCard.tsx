// A page read in the interactive browser window: its text, the window, and the links that
// name exactly one target, each followed as the page's own exchange in the chat.
import type { BrowserPage } from "../bridge/records";
import { call } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import type { PageServices } from "../core/slots";
import { pageAttachment } from "../core/message";
import { uniqueLinkLabels } from "./cards";

export function PageCard({ page, services }: { page: BrowserPage; services: PageServices }) {
  const busy = services.asking;
  const labels = uniqueLinkLabels(page.links);
  const showWindow = () => call("browser_focus").catch((failure) => services.showError(errorText(failure)));
  // The conversation's follow step, from the page this card lists.
  const follow = (label: string) => services.followLink(`Перейти по ссылке «${label}»`, label, page.location);
  const attach = () => {
    services.attach(pageAttachment(page));
    services.setWorkMode("chat");
    services.focusComposer();
  };
  return (
    <section className="chat-tool-card" aria-label="Страница в браузере">
      <strong>{page.title || "Открытая страница"}</strong>
      <small>{page.url}</small>
      {page.text && (
        <details>
          <summary>Текст страницы</summary>
          <p className="tool-note">{page.text}</p>
        </details>
      )}
      <div className="browser-actions">
        <button type="button" disabled={busy} onClick={() => void showWindow()}>
          Показать окно сайта
        </button>
        {page.text && (
          <button type="button" disabled={busy} onClick={attach}>
            Добавить текст страницы в чат
          </button>
        )}
      </div>
      {labels.length > 0 && (
        <details open>
          <summary>Ссылки на этом сайте</summary>
          <div className="browser-actions">
            {labels.map((label) => (
              <button type="button" key={label} disabled={busy} onClick={() => follow(label)}>
                {label}
              </button>
            ))}
          </div>
        </details>
      )}
    </section>
  );
}
