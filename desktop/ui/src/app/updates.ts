// Updates group: the offer found by the start-up, hourly or manual check, the status line and
// the busy flag. The page saves the installer where the user says and never starts it.
import { useCallback, useEffect, useState } from "react";
import { call } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import { native, saveDialog } from "../bridge/native";
import type { UpdateCheck, UpdateOffer } from "../bridge/records";
import { useMounted } from "./lifetime";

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
  const [busy, setBusy] = useState(false);
  const mounted = useMounted();

  // At start-up and then every hour; failures and empty answers change nothing.
  useEffect(() => {
    if (!native) return;
    let live = true;
    const quietCheck = async () => {
      try {
        const answer = await call("check_veltra_update");
        if (live && answer.available) setOffer(answer.available);
      } catch {
        // the next check tries again
      }
    };
    void quietCheck();
    const timer = setInterval(() => void quietCheck(), HOURLY_CHECK_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);

  const check = useCallback(async () => {
    setBusy(true);
    setStatus("Проверяем обновления…");
    try {
      const answer = await call("check_veltra_update");
      if (!mounted()) return;
      setOffer(answer.available);
      setStatus(checkedStatus(answer));
    } catch (failure) {
      if (mounted()) setStatus(errorText(failure));
    } finally {
      if (mounted()) setBusy(false);
    }
  }, [mounted]);

  const save = useCallback(async () => {
    if (!offer) return;
    setBusy(true);
    setStatus("");
    try {
      const destination = await saveDialog({ title: "Сохранить обновление Veltra", defaultPath: offer.file });
      if (!mounted() || destination === null) return;
      setStatus("Загружаем и проверяем установщик…");
      await call("save_veltra_update", { version: offer.version, destination });
      if (!mounted()) return;
      setOffer(null);
      setStatus("Установщик проверен и сохранён. Закройте Veltra перед установкой.");
    } catch (failure) {
      if (mounted()) setStatus(errorText(failure));
    } finally {
      if (mounted()) setBusy(false);
    }
  }, [mounted, offer]);

  return {
    offer,
    status,
    busy,
    check: () => void check(),
    save: () => void save(),
    hide: () => setOffer(null),
    clearStatus: () => setStatus(""),
  };
}
