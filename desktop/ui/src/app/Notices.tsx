// The notices below the title bar, each shown only while it has something to say.
import type { AccountState } from "../core/groups/account";
import type { NoticeState } from "../core/groups/notices";
import type { UpdateState } from "./updates";

export interface NoticesProps {
  updates: UpdateState;
  account: AccountState;
  notices: NoticeState;
  confirmClick(): void;
}

function Dismiss({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <button type="button" aria-label={label} onClick={onClick}>
      ×
    </button>
  );
}

export function Notices({ updates, account, notices, confirmClick }: NoticesProps) {
  return (
    <>
      {updates.offer && (
        <div className="notice" role="status">
          <span>Доступна версия {updates.offer.version}</span>
          <button type="button" className="primary" disabled={updates.busy} onClick={updates.save}>
            Скачать обновление
          </button>
          <button type="button" aria-label="Скрыть обновление" disabled={updates.busy} onClick={updates.hide}>
            ×
          </button>
        </div>
      )}
      {updates.status && (
        <div className="notice" role="status">
          <span>{updates.status}</span>
          <Dismiss label="Закрыть статус обновления" onClick={updates.clearStatus} />
        </div>
      )}
      {account.pending && (
        <div className="notice" role="status">
          <span>
            Сверьте в браузере код <strong>{account.pending.code}</strong> и подтвердите вход.
          </span>
        </div>
      )}
      {notices.error && (
        <div className="notice error" role="alert">
          <span>{notices.error}</span>
          <Dismiss label="Закрыть сообщение" onClick={() => notices.setError("")} />
        </div>
      )}
      {notices.confirmation && (
        <div className="notice browser-confirmation">
          <span>
            Нажать «{notices.confirmation.label}» на {notices.confirmation.address}
          </span>
          <button type="button" className="primary" onClick={confirmClick}>
            Подтвердить щелчок
          </button>
          <button type="button" onClick={() => notices.setConfirmation(null)}>
            Отмена
          </button>
        </div>
      )}
      {notices.browserStatus && (
        <div className="notice" role="status">
          <span>{notices.browserStatus}</span>
          <Dismiss label="Закрыть статус браузера" onClick={() => notices.setBrowserStatus("")} />
        </div>
      )}
    </>
  );
}
