import { describe, expect, it } from "vitest";
import { bytesText, kibText, planName, sourceLabel, uniqueLinkLabels, wordChat } from "./cards";

const ru = (value: number) => new Intl.NumberFormat("ru-RU", { maximumFractionDigits: 1 }).format(value);

describe("performance card forms", () => {
  it("shows sizes in GiB with at most one fraction digit", () => {
    expect(bytesText(0)).toBe(`${ru(0)} ГиБ`);
    expect(bytesText(1024 ** 3 * 1.25)).toBe(`${ru(1.3)} ГиБ`);
    expect(bytesText(1024 ** 3 * 2048)).toBe(`${ru(2048)} ГиБ`);
    expect(kibText(16 * 1024 ** 2)).toBe(`${ru(16)} ГиБ`);
    expect(kibText(8_300_000)).toBe(`${ru(7.9)} ГиБ`);
  });
  it("tells custom plans apart by the start of their id", () => {
    expect(planName({ id: "381b4222-f694-41f0-9685-ff5bb260df2e", label: "Сбалансированная" })).toBe(
      "Сбалансированная",
    );
    expect(planName({ id: "0a1b2c3d-4e5f-6789-abcd-ef0123456789", label: "Пользовательский план" })).toBe(
      "Пользовательский план (0a1b2c3d)",
    );
  });
});

describe("uniqueLinkLabels", () => {
  it("drops labels that name more than one link, whatever their case", () => {
    const links = ["Далее", "О нас", "далее", "Контакты", "о НАС", "Помощь."].map((label) => ({ label }));
    expect(uniqueLinkLabels(links)).toEqual(["Контакты", "Помощь."]);
  });
});

describe("wordChat", () => {
  const first = { name: "a.docx", text: "Один" };
  const second = { name: "b.docx", text: "Два" };
  it("puts both documents into a comparison and labels the rest by the first name", () => {
    expect(wordChat(first, second, "", true)).toEqual({
      label: "a.docx и b.docx",
      text: "Исходный документ (a.docx)\nОдин\n\nВторая версия (b.docx)\nДва",
    });
    expect(wordChat(first, null, "правка", false)).toEqual({ label: "a.docx", text: "правка" });
    expect(wordChat(null, null, "новый", false)).toEqual({ label: "Черновик Word", text: "новый" });
  });
});

describe("sourceLabel", () => {
  it("lists a source without a title by its domain", () => {
    expect(sourceLabel({ title: "", url: "https://example.org/x", domain: "example.org" })).toBe("example.org");
    expect(sourceLabel({ title: "Статья", url: "https://example.org/x", domain: "example.org" })).toBe("Статья");
  });
});
