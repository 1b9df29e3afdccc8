// The command help of the request settings: command, example put into the field, label.
// The product's site in two examples is the origin of the release site the build was given.
declare const __RELEASE_SITE__: string;

export const PRODUCT_SITE = new URL(__RELEASE_SITE__).origin;

export const COMMAND_HELP: readonly [command: string, example: string, label: string][] = [
  ["/чтение", "/чтение Найди, где начинается обработка запроса", "Подготовить анализ проекта"],
  ["/правки", "/правки Исправь опечатку в инструкции", "Подготовить задачу с правками"],
  ["/терминал", "/терминал git status --short", "Открыть команду в терминале Linux"],
  ["/указатель", "/указатель 400, 480", "Открыть панель указателя"],
  ["/браузер", `/браузер ${PRODUCT_SITE}`, "Подготовить открытие сайта"],
  ["/ssh", "/ssh", "Открыть проверку сервера"],
  ["/windows", "Открой настройки звука", "Открыть системные настройки Windows"],
  ["/диагностика", "Настрой быстродействие Windows", "Проверить компьютер"],
  ["/страница", `Посмотри сайт ${PRODUCT_SITE}`, "Прочитать страницу и показать ссылки"],
  ["/перейти", "Перейди по ссылке «Помощь»", "Перейти по ссылке открытого сайта"],
  ["/поле", "Заполни поле «Город»: Екатеринбург", "Заполнить поле открытой формы"],
];
