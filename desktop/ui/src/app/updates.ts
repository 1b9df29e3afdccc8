// Updates group: the offer found by the start-up, hourly or manual check, the status line and
// the busy flag. The page saves the installer where the user says and never starts it.
import { useState } from "react";
import { call } from "../bridge/commands";
import { native, saveDialog } from "../bridge/native";
import type { UpdateCheck, UpdateOffer } from "../bridge/records";
import { attempt, useAction, useCancellableEffect } from "../core/lifetime";

export const HOURLY_CHECK_MS = 3_600_000;

// The status a manual check leaves: empty when there is something to offer.
export function checkedStatus(check: UpdateCheck): string {
  return check.available ? "" : `Установлена актуальная версия ${check.current}`;
}

export interface UpdateState {
  offer: UpdateOffer | null;
  status: string;
  busy: boolean;
  check(): void;
  save(): void;
  hide(): void;
  clearStatus(): void;
}

export function useUpdateState(): UpdateState {
  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  const [status, setStatus] = useState("");
  const action = useAction({ failed: setStatus });

  // At start-up and then every hour; failures and empty answers change nothing.
  useCancellableEffect((current) => {
    if (!native) return;
    // A failure is not shown: the next check tries again.
    const quietCheck = () =>
      attempt(
        () => call("check_veltra_update"),
        (answer) => {
          if (answer.available) setOffer(answer.available);
        },
        { current },
      );
    void quietCheck();
    const timer = setInterval(() => void quietCheck(), HOURLY_CHECK_MS);
    return () => clearInterval(timer);
  }, []);

  const check = () =>
    void action.run(
      () => call("check_veltra_update"),
      (answer) => {
        setOffer(answer.available);
        setStatus(checkedStatus(answer));
      },
      { start: () => setStatus("Проверяем обновления…") },
    );

  const save = () => {
    if (!offer) return;
    void action.run(
      async (current) => {
        const destination = await saveDialog({ title: "Сохранить обновление Veltra", defaultPath: offer.file });
        if (!current() || destination === null) return false;
        setStatus("Загружаем и проверяем установщик…");
        await call("save_veltra_update", { version: offer.version, destination });
        return true;
      },
      (saved) => {
        if (!saved) return;
        setOffer(null);
        setStatus("Установщик проверен и сохранён. Закройте Veltra перед установкой.");
      },
      { start: () => setStatus("") },
    );
  };

  return {
    offer,
    status,
    busy: action.busy,
    check,
    save,
    hide: () => setOffer(null),
    clearStatus: () => setStatus(""),
  };
}
