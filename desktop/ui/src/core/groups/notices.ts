// Notices group: the error of the latest action, a click waiting for confirmation and the
// browser status line.
import { useState } from "react";

export interface ClickConfirmation {
  address: string;
  label: string;
}

export function useNoticeState() {
  const [error, setError] = useState("");
  const [confirmation, setConfirmation] = useState<ClickConfirmation | null>(null);
  const [browserStatus, setBrowserStatus] = useState("");
  return { error, setError, confirmation, setConfirmation, browserStatus, setBrowserStatus };
}

export type NoticeState = ReturnType<typeof useNoticeState>;
