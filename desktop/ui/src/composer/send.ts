// The send button as the composer shows it: whether it may send now, and what it says.
import { detect_starter_intent, detect_word_intent } from "./intents";
import { parse_composer_command, SEND_LABELS } from "./commands";
import { effectiveMode, sendingEnabled, type EffectiveMode, type WorkMode } from "../core/message";

export interface SendButtonInputs {
  native: boolean;
  text: string;
  workMode: WorkMode;
  webSearch: boolean;
  attached: boolean;
  projectOpen: boolean;
  projectBusy: boolean;
  fileEdited: boolean;
  asking: boolean;
  starterOpen: boolean;
  signedIn: boolean;
  quotaReached: boolean;
  // The current quote reports web search.
  searchQuoted: boolean;
}

export interface SendButton {
  enabled: boolean;
  label: string;
  effective: EffectiveMode;
}

export function sendButton(inputs: SendButtonInputs): SendButton {
  const typed = inputs.text.trim();
  const command = parse_composer_command(inputs.text);
  const modeInputs = {
    workMode: inputs.workMode,
    wordIntent: inputs.attached ? null : detect_word_intent(typed),
    projectOpen: inputs.projectOpen,
    attached: inputs.attached,
    webSearch: inputs.webSearch,
  };
  const enabled = sendingEnabled({
    ...modeInputs,
    native: inputs.native,
    asking: inputs.asking,
    projectBusy: inputs.projectBusy,
    starterOpen: inputs.starterOpen,
    text: inputs.text,
    isCommand: command !== null,
    starterIntent: detect_starter_intent(typed) !== null,
    signedIn: inputs.signedIn,
    quotaReached: inputs.quotaReached,
    searchQuoted: inputs.searchQuoted,
    fileEdited: inputs.fileEdited,
  });
  const label = command
    ? SEND_LABELS[command.kind]
    : inputs.workMode === "read_only" || inputs.workMode === "workspace_write"
      ? "Запустить агента"
      : "Отправить";
  return { enabled, label, effective: effectiveMode(modeInputs) };
}
