// The tool call's arguments as the user typed them: JSON, and an object at that.
export function parseMcpArguments(text: string): Record<string, unknown> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error("Проверьте синтаксис JSON в аргументах");
  }
  if (value === null || typeof value !== "object" || Array.isArray(value))
    throw new Error("Введите JSON-объект в фигурных скобках");
  return value as Record<string, unknown>;
}
