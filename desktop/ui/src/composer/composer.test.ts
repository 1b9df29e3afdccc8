import { describe, expect, it } from "vitest";
import { parse_composer_command as parse } from "./commands";
import { suggested_file_name } from "../panels/file_name";
import { sendButton, type SendButtonInputs } from "./send";
import { detect_starter_intent, detect_word_intent } from "./intents";

describe("parse_composer_command", () => {
  it.each([
    ["Открой настройки питания", { kind: "settings", section: "power", label: "Питание" }],
    ["/windows звука.", { kind: "settings", section: "sound", label: "Звук" }],
    ["ОТКРОЙТЕ НАСТРОЙКИ WINDOWS СЕТИ", { kind: "settings", section: "network", label: "Сеть" }],
    ["/windows автозагрузку", { kind: "settings", section: "startup", label: "Автозагрузка" }],
    ["/windows экрана", { kind: "settings", section: "display", label: "Экран" }],
    ["Настрой быстродействие Windows", { kind: "performance" }],
    ["Ускорьте компьютер для игр!", { kind: "performance" }],
    ["/диагностика", { kind: "performance" }],
    ["/страница https://example.org/a", { kind: "browser_read", address: "https://example.org/a" }],
    ["Посмотри сайт https://orvane.example/", { kind: "browser_read", address: "https://orvane.example/" }],
    ["/страница", { kind: "browser_read" }],
    ["Прочитай открытую страницу.", { kind: "browser_read" }],
    ["Перейди по ссылке Помощь.", { kind: "browser_follow", label: "Помощь." }],
    ["Перейди по ссылке «Помощь».", { kind: "browser_follow", label: "Помощь" }],
    ['/перейти "Цены"', { kind: "browser_follow", label: "Цены" }],
    ["Заполни поле «Город»: «Екатеринбург»", { kind: "browser_fill", label: "Город", value: "Екатеринбург" }],
    ['/поле "Имя" значением Анна', { kind: "browser_fill", label: "Имя", value: "Анна" }],
    ["Заполните поле «Адрес» = ул. Ленина,\n5", { kind: "browser_fill", label: "Адрес", value: "ул. Ленина,\n5" }],
    [
      "Скачай файл https://example.org/a/report.pdf",
      { kind: "browser_download", address: "https://example.org/a/report.pdf" },
    ],
    ["проверь по SSH web-1.local", { kind: "connection", tool: "ssh", target: "web-1.local" }],
    ["/ssh", { kind: "connection", tool: "ssh", target: "" }],
    ["/Сервер deploy@host", { kind: "connection", tool: "ssh", target: "deploy@host" }],
    ["/браузер https://orvane.example/", { kind: "connection", tool: "browser", target: "https://orvane.example/" }],
    ["/терминал git status --short", { kind: "terminal", command: "git status --short" }],
    ["/run", { kind: "terminal", command: "" }],
    ["/указатель 400, 480", { kind: "pointer", point: { x: "400", y: "480" } }],
    ["/move -5 10", { kind: "pointer", point: { x: "-5", y: "10" } }],
    ["Щёлкни в точке 3 4", { kind: "pointer", point: { x: "3", y: "4" } }],
    ["/правки", { kind: "mode", mode: "workspace_write", task: "" }],
    ["/ЧТЕНИЕ Найди обработчик\nзапроса", { kind: "mode", mode: "read_only", task: "Найди обработчик\nзапроса" }],
    ["/справка", { kind: "help" }],
    ["  /help  ", { kind: "help" }],
  ])("%j", (text, command) => expect(parse(text)).toEqual(command));

  it.each([
    "/windows питании",
    "/указатель 400",
    "Заполни поле Город: Екатеринбург",
    "/браузер-щелчок Купить",
    "Щелкни в точке 3 4",
    "Перейди по ссылке " + "а".repeat(121),
    "Расскажи о проекте",
    "/страница ftp://example.org/",
  ])("%j is no command", (text) => expect(parse(text)).toBeNull());

  it("keeps the first 4,096 characters of a terminal command, never half a pair", () => {
    expect(parse("/терминал " + "x".repeat(5000))).toEqual({ kind: "terminal", command: "x".repeat(4096) });
    const command = parse("/терминал " + "x".repeat(4095) + "😀");
    expect(command).toEqual({ kind: "terminal", command: "x".repeat(4095) });
  });
});

describe("detect_word_intent", () => {
  it.each([
    ["/word", "create"],
    ["/Ворд", "create"],
    ["Сравни два документа", "compare"],
    ["сопоставь версии docx", "compare"],
    ["Открой документ", "edit"],
    ["Открой сайт https://example.org/report.docx", "edit"],
    ["Поправь Word-файл", "edit"],
    ["Создай документ Word", "create"],
    ["Сделай ворд", "create"],
    ["Напиши .docx с планом запуска", "draft"],
    ["Подготовь файл word про отпуск", "draft"],
    ["Открой wordpress", null],
    ["Открой сайт", null],
    ["Создай сайт", null],
  ])("%j -> %s", (text, intent) => expect(detect_word_intent(text)).toBe(intent));
});

describe("detect_starter_intent", () => {
  it.each([
    ["Сделай сайт на Django", "django"],
    ["Создай сайт на джанго", "django"],
    ["Собери игру про котов", "canvas"],
    ["Create a game", "canvas"],
    ["Создай игру на Godot", "godot"],
    ["Сделай игры на годот", "godot"],
    ["Сделай сайт на djangoapp", null],
    ["Сделай gamedev-заметку", null],
    ["Создай игру на godotengine", "canvas"],
    ["Расскажи про игру", null],
    ["Сделай сайт", null],
    ["Начни\tигра", "canvas"],
  ])("%j -> %s", (text, starter) => expect(detect_starter_intent(text)).toBe(starter));
});

describe("suggested_file_name", () => {
  it.each([
    ["https://example.org/files/report-2026.pdf", "report-2026.pdf"],
    ["https://example.org/files/", "download"],
    ["https://example.org/", "download"],
    ["https://example.org/files/отчёт.pdf", "download"],
    ["https://example.org/.hidden", "download"],
    ["https://example.org/a%20b.txt", "download"],
    ["https://example.org/" + "a".repeat(102), "download"],
    ["https://example.org/DATA.CSV?x=1", "DATA.CSV"],
  ])("%s -> %s", (address, name) => expect(suggested_file_name(address)).toBe(name));

  it("throws the parser's error for an address that does not parse", () => {
    expect(() => suggested_file_name("https://")).toThrow(TypeError);
  });
});

describe("the send button", () => {
  const base: SendButtonInputs = {
    native: true,
    text: "Вопрос",
    workMode: "auto",
    webSearch: false,
    attached: false,
    projectOpen: false,
    projectBusy: false,
    fileEdited: false,
    asking: false,
    starterOpen: false,
    signedIn: true,
    quotaReached: false,
    searchQuoted: false,
  };
  it.each<[string, Partial<SendButtonInputs>, boolean, string]>([
    ["a chat question", {}, true, "Отправить"],
    ["blank text", { text: "  " }, false, "Отправить"],
    ["while asking", { asking: true }, false, "Отправить"],
    ["a command signed out", { text: "/диагностика", signedIn: false }, true, "Проверить быстродействие Windows"],
    ["a task mode", { workMode: "read_only", projectOpen: true }, true, "Запустить агента"],
    ["a task without a project", { workMode: "workspace_write" }, false, "Запустить агента"],
    [
      "a task over an edited file",
      { workMode: "read_only", projectOpen: true, fileEdited: true },
      false,
      "Запустить агента",
    ],
    ["web search without its quote", { webSearch: true }, false, "Отправить"],
    ["web search with its quote", { webSearch: true, searchQuoted: true }, true, "Отправить"],
    ["a starter intent signed out", { text: "Создай игру на Godot", signedIn: false }, true, "Отправить"],
    ["quota used up", { quotaReached: true }, false, "Отправить"],
  ])("%s", (_name, over, enabled, label) => {
    const button = sendButton({ ...base, ...over });
    expect([button.enabled, button.label]).toEqual([enabled, label]);
  });
});
