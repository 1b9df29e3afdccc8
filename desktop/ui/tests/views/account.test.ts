// Device sign-in, sign-out and the update offer, with the page's clock driven by the test.
import { describe, expect, it } from "vitest";
import { deferred, fail } from "./support/backend";
import { account, loginStart, ready, updateCheck, waiting } from "./support/builders";
import { quietStartup, settle, type Served } from "./support/page";
import { pageSession } from "./support/session";

const session = pageSession();

const polls = (served: Served) => served.backend!.names().filter((name) => name === "poll_login").length;

describe("device sign-in", () => {
  it("waits the interval, lets the back end lengthen it, and ends on an expired code", async () => {
    const served = await session.open({
      clock: true,
      prepare: (backend) =>
        quietStartup(backend)
          .on("connect", loginStart("QWER-7788", 5))
          .next("poll_login", waiting(10))
          .next("poll_login", fail("Код истёк. Начните подключение заново")),
    });
    const { page } = served;
    const signIn = page.getByRole("button", { name: "Войти" });
    await expect.poll(() => served.backend!.calls.length).toBe(5);
    await signIn.click();
    const pending = page.getByRole("status").filter({ hasText: "Сверьте в браузере код" });
    await expect.poll(() => pending.textContent()).toBe("Сверьте в браузере код QWER-7788 и подтвердите вход.");
    expect(await pending.locator("strong").textContent()).toBe("QWER-7788");
    expect(await signIn.isDisabled()).toBe(true);

    await page.clock.runFor(4_900);
    expect(polls(served)).toBe(0);
    await page.clock.runFor(200);
    await expect.poll(() => polls(served)).toBe(1);
    await settle(page);
    await page.clock.runFor(9_800);
    expect(polls(served)).toBe(1);
    await page.clock.runFor(300);
    await expect.poll(() => polls(served)).toBe(2);

    await expect.poll(() => page.getByRole("alert").textContent()).toContain("Код истёк. Начните подключение заново");
    expect(await pending.count()).toBe(0);
    expect(await signIn.isEnabled()).toBe(true);
    await page.clock.runFor(60_000);
    expect(polls(served)).toBe(2);
  });

  it("signs in on ready, then signs out and forgets the account", async () => {
    const served = await session.open({
      clock: true,
      prepare: (backend) =>
        quietStartup(backend)
          .on("connect", loginStart("ABCD-0001", 5))
          .on("poll_login", ready(account({ daily_requests_used: 130 })))
          .on("logout", null),
    });
    const { page } = served;
    await expect.poll(() => served.backend!.calls.length).toBe(5);
    await page.getByRole("button", { name: "Войти" }).click();
    await expect.poll(() => page.getByRole("status").count()).toBe(1);
    await page.clock.runFor(5_000);
    const chip = page.getByLabel("Суточный лимит запросов");
    await expect.poll(() => chip.textContent()).toBe("Сегодня 100 из 100");
    expect(await chip.getAttribute("class")).toBe("quota quota-reached");
    expect(await page.getByRole("status").count()).toBe(0);

    await page.getByText("Инструменты").click();
    await page.getByRole("button", { name: "Выйти" }).click();
    await expect.poll(() => page.getByRole("button", { name: "Войти" }).count()).toBe(1);
    expect(await chip.count()).toBe(0);
    const signing = ["connect", "poll_login", "logout"];
    expect(served.backend!.names().filter((name) => signing.includes(name))).toEqual(signing);
    expect(served.backend!.names().at(-1)).toBe("logout");
  });

  it("keeps the account when sign-out fails and shows the failure", async () => {
    const served = await session.open({
      prepare: (backend) =>
        quietStartup(backend)
          .on("account", account())
          .on("logout", fail("Ключ из окружения удаляется в настройках запуска Veltra")),
    });
    const { page } = served;
    await expect.poll(() => page.getByLabel("Суточный лимит запросов").count()).toBe(1);
    await page.getByText("Инструменты").click();
    await page.getByRole("button", { name: "Выйти" }).click();
    const alert = page.getByRole("alert");
    await expect.poll(() => alert.count()).toBe(1);
    expect(await alert.locator("span").textContent()).toBe("Ключ из окружения удаляется в настройках запуска Veltra");
    expect(await page.getByLabel("Суточный лимит запросов").count()).toBe(1);
    await page.getByText("Инструменты").click();
    await alert.getByRole("button", { name: "Закрыть сообщение" }).click();
    expect(await alert.count()).toBe(0);
  });
});

describe("update offer", () => {
  const offer = (served: Served) => served.page.getByRole("status").filter({ hasText: "Доступна версия" });

  it("comes back with the next hourly check after ×", async () => {
    const served = await session.open({
      clock: true,
      prepare: (backend) => quietStartup(backend).on("check_veltra_update", updateCheck("0.2.0")),
    });
    const { page } = served;
    await expect.poll(() => offer(served).count()).toBe(1);
    await offer(served).getByRole("button", { name: "Скрыть обновление" }).click();
    expect(await offer(served).count()).toBe(0);
    await page.clock.runFor(3_599_000);
    expect(await offer(served).count()).toBe(0);
    await page.clock.runFor(1_000);
    await expect.poll(() => offer(served).count()).toBe(1);
    expect(served.backend!.names().filter((name) => name === "check_veltra_update")).toHaveLength(2);
  });

  it("keeps the offer when the save dialog is cancelled, and saves on a chosen path", async () => {
    const saving = deferred<null>();
    const served = await session.open({
      prepare: (backend) =>
        quietStartup(backend)
          .on("check_veltra_update", updateCheck("0.2.0"))
          .on("save_veltra_update", () => saving.promise),
    });
    const { page, backend } = served;
    const answers: (string | null)[] = [null, "/home/u/Загрузки/veltra.exe"];
    backend!.onDialog(() => answers.shift() ?? null);
    const download = offer(served).getByRole("button", { name: "Скачать обновление" });
    await expect.poll(() => download.count()).toBe(1);
    await download.click();
    await expect.poll(() => backend!.dialogs.length).toBe(1);
    await expect.poll(() => download.isEnabled()).toBe(true);
    expect(backend!.dialogs[0]).toEqual({
      kind: "save",
      options: { title: "Сохранить обновление Veltra", defaultPath: "orvane-veltra-0.2.0-setup.exe" },
    });
    expect(await page.getByRole("status").count()).toBe(1);

    await download.click();
    const status = page.getByRole("status").filter({ hasText: "Загружаем" });
    await expect.poll(() => status.locator("span").textContent()).toBe("Загружаем и проверяем установщик…");
    expect(await download.isDisabled()).toBe(true);
    saving.resolve(null);
    const done = page.getByRole("status").filter({ hasText: "Установщик" });
    await expect
      .poll(() => done.locator("span").textContent())
      .toBe("Установщик проверен и сохранён. Закройте Veltra перед установкой.");
    expect(await offer(served).count()).toBe(0);
    expect(backend!.calls.at(-1)).toEqual({
      name: "save_veltra_update",
      args: { version: "0.2.0", destination: "/home/u/Загрузки/veltra.exe" },
    });
  });

  it("reports a manual check in the update status", async () => {
    const served = await session.open({
      prepare: (backend) =>
        quietStartup(backend)
          .next("check_veltra_update", updateCheck(null))
          .next("check_veltra_update", updateCheck(null))
          .next("check_veltra_update", fail("Сервер обновлений недоступен. Повторите попытку позже")),
    });
    const { page } = served;
    const status = page.getByRole("status");
    const check = async () => {
      await page.getByText("Инструменты").click();
      await page.getByRole("button", { name: "Проверить обновления" }).click();
    };
    await expect.poll(() => served.backend!.calls.length).toBe(5);
    await check();
    await expect.poll(() => status.locator("span").textContent()).toBe("Установлена актуальная версия 0.1.13");
    expect(await page.locator("details.tools-menu").getAttribute("open")).toBeNull();
    await check();
    await expect
      .poll(() => status.locator("span").textContent())
      .toBe("Сервер обновлений недоступен. Повторите попытку позже");
    expect(await page.getByRole("alert").count()).toBe(0);
    await status.getByRole("button", { name: "Закрыть статус обновления" }).click();
    expect(await status.count()).toBe(0);
  });
});
