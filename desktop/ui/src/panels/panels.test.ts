import { describe, expect, it } from "vitest";
import type { FormField } from "../bridge/records";
import { defaultFieldValue, remoteCommand, sshReady, type SshInputs } from "./connections";
import { lockRows, isNpmProject } from "./dependencies";
import { parseMcpArguments } from "./mcp";
import { pointerNumbers } from "./pointer";

describe("parseMcpArguments", () => {
  it("takes only a JSON object", () => {
    const cases: [string, string | Record<string, unknown>][] = [
      ["{", "Проверьте синтаксис JSON в аргументах"],
      ["", "Проверьте синтаксис JSON в аргументах"],
      ["[]", "Введите JSON-объект в фигурных скобках"],
      ["null", "Введите JSON-объект в фигурных скобках"],
      ["1", "Введите JSON-объект в фигурных скобках"],
      ['"x"', "Введите JSON-объект в фигурных скобках"],
      ["true", "Введите JSON-объект в фигурных скобках"],
      ["{}", {}],
      [' {"a": [1, {"b": null}]} ', { a: [1, { b: null }] }],
    ];
    for (const [text, expected] of cases) {
      if (typeof expected === "string") expect(() => parseMcpArguments(text), text).toThrow(new Error(expected));
      else expect(parseMcpArguments(text), text).toEqual(expected);
    }
  });
});

describe("defaultFieldValue", () => {
  const field = (kind: string, choices?: FormField["choices"]): FormField => ({
    index: 0,
    form: 0,
    name: "f",
    label: "Поле",
    kind,
    choices,
  });
  it("starts from the first choice, a set check box or nothing", () => {
    expect(
      defaultFieldValue(
        field("select", [
          { value: "b", label: "Б" },
          { value: "a", label: "А" },
        ]),
      ),
    ).toBe("b");
    expect(defaultFieldValue(field("select", []))).toBe("");
    expect(defaultFieldValue(field("checkbox"))).toBe("true");
    expect(defaultFieldValue(field("checkbox", [{ value: "yes", label: "Да" }]))).toBe("yes");
    expect(defaultFieldValue(field("text"))).toBe("");
  });
});

describe("pointerNumbers", () => {
  it("sends only safe whole numbers", () => {
    const cases: [string, string, { x: number; y: number } | null][] = [
      ["400", "480", { x: 400, y: 480 }],
      ["-5", "0", { x: -5, y: 0 }],
      ["1.5", "2", null],
      ["9007199254740991", "-9007199254740991", { x: 9007199254740991, y: -9007199254740991 }],
      ["9007199254740992", "1", null],
      ["", "1", null],
      ["1", "  ", null],
      ["abc", "1", null],
    ];
    for (const [x, y, expected] of cases) expect(pointerNumbers({ x, y }), `${x}, ${y}`).toEqual(expected);
  });
});

describe("lockRows", () => {
  it("offers only lock files in the root, in table order", () => {
    const files = (rows: ReturnType<typeof lockRows>) => rows.map((row) => row.file);
    expect(files(lockRows(["web/package.json", "web/package-lock.json", "README.md"]))).toEqual([]);
    expect(files(lockRows(["Cargo.lock", "pnpm-lock.yaml", "package-lock.json"]))).toEqual([
      "package-lock.json",
      "pnpm-lock.yaml",
      "Cargo.lock",
    ]);
    expect(isNpmProject(["package-lock.json"])).toBe(false);
    expect(isNpmProject(["package.json", "package-lock.json"])).toBe(true);
    expect(isNpmProject(["package.json", "web/package-lock.json"])).toBe(false);
  });
});

describe("SSH tool", () => {
  const base: SshInputs = { available: true, check: "status", service: "", project: false, file: "", remote: "" };
  it("is ready only with what the chosen check needs", () => {
    const cases: [Partial<SshInputs>, boolean][] = [
      [{}, true],
      [{ available: null }, false],
      [{ available: false }, false],
      [{ check: "service", service: "  " }, false],
      [{ check: "service", service: "nginx.service" }, true],
      [{ check: "preview", remote: "/etc/x.conf", file: "x.conf" }, false],
      [{ check: "preview", project: true, remote: "/etc/x.conf" }, false],
      [{ check: "preview", project: true, file: "x.conf", remote: " " }, false],
      [{ check: "preview", project: true, file: "x.conf", remote: "/etc/x.conf" }, true],
    ];
    for (const [over, ready] of cases) expect(sshReady({ ...base, ...over }), JSON.stringify(over)).toBe(ready);
  });
  it("shows the remote command it will run", () => {
    expect(remoteCommand("status", "x")).toBe("uptime; df -h");
    expect(remoteCommand("service", "")).toBe("systemctl is-active -- имя-службы");
    expect(remoteCommand("service", " nginx.service ")).toBe("systemctl is-active -- nginx.service");
  });
});
