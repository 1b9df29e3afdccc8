// The composer's commands: slash commands and Russian phrases that the page carries out
// itself instead of sending a chat request. Every form is matched on the whole trimmed text,
// letter case ignored (Cyrillic included; "ё" and "е" stay different letters).
import { cut_text } from "../bridge/cut_text";
import type { Mode } from "../bridge/records";

export type ComposerCommand =
  | { kind: "settings"; section: string; label: string }
  | { kind: "performance" }
  | { kind: "browser_read"; address?: string }
  | { kind: "browser_follow"; label: string }
  | { kind: "browser_fill"; label: string; value: string }
  | { kind: "browser_download"; address: string }
  | { kind: "connection"; tool: "ssh" | "browser"; target: string }
  | { kind: "terminal"; command: string }
  | { kind: "pointer"; point: { x: string; y: string } }
  | { kind: "mode"; mode: Mode; task: string }
  | { kind: "help" };

export const SEND_LABELS: Record<ComposerCommand["kind"], string> = {
  settings: "Открыть настройки",
  performance: "Проверить быстродействие Windows",
  browser_read: "Прочитать страницу",
  browser_follow: "Перейти по ссылке",
  browser_fill: "Подготовить заполнение поля",
  browser_download: "Выбрать место для файла",
  connection: "Открыть подключение",
  terminal: "Открыть терминал",
  pointer: "Открыть указатель",
  mode: "Подготовить задачу",
  help: "Показать команды",
};

export const SETTINGS_SECTIONS: Record<string, { section: string; label: string }> = {
  экран: { section: "display", label: "Экран" },
  звук: { section: "sound", label: "Звук" },
  приложения: { section: "apps", label: "Установленные приложения" },
  сеть: { section: "network", label: "Сеть" },
  автозагрузка: { section: "startup", label: "Автозагрузка" },
  питание: { section: "power", label: "Питание" },
};

export const MAX_TERMINAL_COMMAND = 4096;

function settingsKey(word: string): string {
  const lower = word.toLowerCase();
  if (lower.startsWith("автозагрузк")) return "автозагрузка";
  const forms: Record<string, string> = { экрана: "экран", звука: "звук", сети: "сеть", питания: "питание" };
  return forms[lower] ?? lower;
}

// One pair of enclosing quotes, «…» or "…", comes off a field's value.
function unquoted(value: string): string {
  const quoted = /^[«"]([\s\S]*)[»"]$/u.exec(value);
  return quoted ? quoted[1] : value;
}

const SETTINGS =
  /^(?:\/windows|открой(?:те)? настройки(?: windows)?)\s+(экран(?:а)?|звук(?:а)?|приложения|сет[ьи]|автозагрузк[аиу]|питани[ея])\.?$/iu;
const PERFORMANCE =
  /^(?:\/диагностика|(?:настрой|оптимизируй|проверь|ускорь)(?:те)?\s+(?:(?:быстродействие|производительность|скорость работы)(?:\s+(?:windows|виндовс|компьютера))?|(?:windows|виндовс|компьютер)(?:\s+(?:для игр|на быстродействие))?))[.!]?$/iu;
const READ_ADDRESS =
  /^(?:открой(?:те)? (?:сайт |в браузере )?|(?:изучи|посмотри|проверь)(?:те)? (?:сайт |страницу )?|поползай по сайту |покажи(?:те)? ссылки (?:на сайте )?|\/страница\s+)(https?:\/\/[^\s<>]+)$/iu;
const READ_OPEN_PAGE =
  /^(?:покажи(?:те)? ссылки|(?:прочитай|посмотри)(?:те)? (?:текущую |открытую )?страницу|\/страница)[.!]?$/iu;
// The label takes as much as it can: without quotes a closing "." or "!" stays in it.
const FOLLOW = /^(?:перейди(?:те)? по ссылке|открой(?:те)? раздел|\/перейти)\s+[«"]?([^«»"\r\n]{1,120})[»"]?[.!]?$/iu;
const FILL = /^(?:заполни(?:те)? поле|\/поле)\s+[«"]([^«»"\r\n]{1,120})[»"]\s*(?::|=|значением)\s*([\s\S]{1,1000})$/iu;
const DOWNLOAD = /^(?:скачай(?:те)?(?: файл)?|\/скачать)\s+(https?:\/\/[^\s<>]+)$/iu;
const SSH_PHRASE = /^проверь(?:те)? (?:сервер )?по SSH ([a-z0-9][a-z0-9._-]*)$/iu;
const CONNECTION = /^\/(браузер|browser|ssh|сервер)(?:\s+([^\r\n]+))?$/iu;
const TERMINAL = /^\/(?:run|терминал)(?:\s+([\s\S]*))?$/iu;
const POINTER =
  /^(?:\/(?:move|click|указатель|щелчок)|перемести(?:те)? (?:указатель|мышь)(?: в точку)?|щёлкни(?:те)? в точке)[ \t]+(-?\d+)(?:\s*,\s*|[ \t]+)(-?\d+)[.!]?$/iu;
const MODE = /^\/(чтение|правки)(?:\s+([\s\S]*))?$/iu;
const HELP = /^\/(?:help|справка)$/iu;

export function parse_composer_command(input: string): ComposerCommand | null {
  const text = input.trim();
  let m: RegExpExecArray | null;
  if ((m = SETTINGS.exec(text))) {
    const row = SETTINGS_SECTIONS[settingsKey(m[1])];
    if (row) return { kind: "settings", ...row };
  }
  if (PERFORMANCE.test(text)) return { kind: "performance" };
  if ((m = READ_ADDRESS.exec(text))) return { kind: "browser_read", address: m[1] };
  if (READ_OPEN_PAGE.test(text)) return { kind: "browser_read" };
  if ((m = FOLLOW.exec(text))) {
    const label = m[1].trim();
    if (label) return { kind: "browser_follow", label };
  }
  if ((m = FILL.exec(text))) {
    const label = m[1].trim();
    if (label) return { kind: "browser_fill", label, value: unquoted(m[2]) };
  }
  if ((m = DOWNLOAD.exec(text))) return { kind: "browser_download", address: m[1] };
  if ((m = SSH_PHRASE.exec(text))) return { kind: "connection", tool: "ssh", target: m[1] };
  if ((m = CONNECTION.exec(text))) {
    const word = m[1].toLowerCase();
    return { kind: "connection", tool: word === "ssh" || word === "сервер" ? "ssh" : "browser", target: m[2] ?? "" };
  }
  if ((m = TERMINAL.exec(text))) return { kind: "terminal", command: cut_text(m[1] ?? "", MAX_TERMINAL_COMMAND) };
  if ((m = POINTER.exec(text))) return { kind: "pointer", point: { x: m[1], y: m[2] } };
  if ((m = MODE.exec(text))) {
    return { kind: "mode", mode: m[1].toLowerCase() === "правки" ? "workspace_write" : "read_only", task: m[2] ?? "" };
  }
  if (HELP.test(text)) return { kind: "help" };
  return null;
}
