// Capabilities group and the start-up calls: started in order, none waiting for another,
// each failing silently into its initial value.
import { useState } from "react";
import { call } from "../bridge/commands";
import { native } from "../bridge/native";
import type { Account, RecentWorkspace } from "../bridge/records";
import { useCancellableEffect } from "./lifetime";

export interface StartupSinks {
  setRecent(list: RecentWorkspace[]): void;
  setAccount(account: Account): void;
}

export function useCapabilities(sinks: StartupSinks) {
  const [terminal, setTerminal] = useState(false);
  const [voiceTyping, setVoiceTyping] = useState(false);

  useCancellableEffect((current) => {
    if (!native) return;
    const keep =
      <T>(use: (value: T) => void) =>
      (value: T) => {
        if (current()) use(value);
      };
    call("recent_workspaces").then(keep(sinks.setRecent), () => {});
    call("terminal_available").then(
      keep((value) => setTerminal(value === true)),
      keep(() => setTerminal(false)),
    );
    call("voice_typing_available").then(
      keep((value) => setVoiceTyping(value === true)),
      () => {},
    );
    call("account").then(keep(sinks.setAccount), () => {});
    // Start-up runs once; the sinks are stable setters.
  }, []);

  return { terminal, voiceTyping };
}
