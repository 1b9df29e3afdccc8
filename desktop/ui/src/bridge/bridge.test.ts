import { describe, expect, it } from "vitest";
import { contract, COMMANDS } from "./commands";
import { cut_text } from "./cut_text";
import { errorText } from "./errors";

describe("errorText", () => {
  it.each([
    ["Код истёк. Начните подключение заново", "Код истёк. Начните подключение заново"],
    [new Error("Сбой"), "Сбой"],
    [new TypeError("x is undefined"), "x is undefined"],
    [42, "42"],
    [null, "null"],
    [undefined, "undefined"],
    [{ toString: () => "объект" }, "объект"],
  ])("%o -> %s", (failure, text) => expect(errorText(failure)).toBe(text));
});

describe("cut_text", () => {
  const face = "😀"; // two code units
  it.each([
    ["short text", "abc", 10, "abc"],
    ["exact length", "abcd", 4, "abcd"],
    ["plain cut", "abcdef", 4, "abcd"],
    ["pair at the edge is dropped whole", "abc" + face + "z", 4, "abc"],
    ["pair before the edge is kept", "ab" + face + "z", 4, "ab" + face],
    ["lone low surrogate at the edge", "abc\udc00z", 4, "abc\udc00"],
    ["nothing wanted", "abc", 0, ""],
    ["cyrillic", "привет", 3, "при"],
  ])("%s", (_name, text, max, expected) => {
    const cut = cut_text(text, max);
    expect(cut).toBe(expected);
    expect(cut.length).toBeLessThanOrEqual(max);
  });

  it("never leaves a lone high surrogate at the end of a long cut", () => {
    const text = face.repeat(7000);
    const cut = cut_text(text, 12_000);
    expect(cut.length).toBe(12_000);
    expect(cut_text(text, 12_001).length).toBe(12_000);
    expect(() => encodeURIComponent(cut_text(text, 12_001))).not.toThrow();
  });
});

describe("command contract", () => {
  it("lists the 68 commands once each, with kinds and keys", () => {
    const { commands } = contract();
    expect(commands).toHaveLength(68);
    expect(new Set(commands.map((c) => c.name)).size).toBe(68);
    const ask = commands.find((c) => c.name === "ask")!;
    expect(ask.kind).toBe("A-pool");
    expect(ask.args.map((a) => a.key)).toEqual(["messages", "role", "model", "searchQuery", "sources", "stream"]);
    expect(ask.args.find((a) => a.key === "searchQuery")!.required).toBe(false);
    expect(COMMANDS.git_check.args).toEqual({ address: "string", signIn: "boolean" });
    expect(COMMANDS.save_browser_file.args.browserSession).toBe("optional boolean");
    expect(COMMANDS.search_quote.args.webSearch).toBe("boolean");
  });
});
