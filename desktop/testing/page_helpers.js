// Helpers in scope of every page step of the window tests and the process-level desktop tests:
// the C++ page session and tests/support/veltra.py put this text before each step's body, which
// then runs as an async function in the main page. Every wait polls until the page gets there
// on its own, and fails naming what it waited for.
const wait = async (find, what, ms = 45000) => {
  const end = Date.now() + ms;
  for (;;) {
    const found = find();
    if (found) return found;
    if (Date.now() > end) break;
    await new Promise((done) => setTimeout(done, 25));
  }
  const panel = document.querySelector(".workspace");
  throw new Error("not found: " + what + (panel ? " in: " + panel.textContent : ""));
};
const byText = (selector, text) =>
  [...document.querySelectorAll(selector)].find((element) => element.textContent.trim() === text);
// A control by its caption or its aria-label.
const byName = (selector, name) =>
  [...document.querySelectorAll(selector)].find(
    (element) => element.textContent.trim() === name || element.ariaLabel === name);
const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
// A disclosure tells the page it opened in a task of its own: the press waits for it, as a
// person's next press would.
const press = async (text) => {
  const control = await wait(() => byName("button, summary", text), text);
  control.click();
  if (control.localName === "summary") await frames();
};
const ready = (text) =>
  wait(() => {
    const button = byName("button", text);
    return button && !button.disabled && button;
  }, "an enabled " + text);
// A label's own words, without the text of a control inside it.
const ownWords = (label) =>
  [...label.childNodes]
    .filter((node) => !(node instanceof Element && node.matches("input, textarea, select")))
    .map((node) => node.textContent)
    .join("")
    .trim();
const field = (label) => {
  const caption = [...document.querySelectorAll("label")].find((element) => ownWords(element) === label);
  if (caption) return caption.control ?? document.getElementById(caption.htmlFor);
  return [...document.querySelectorAll("input, textarea, select")].find((element) => element.ariaLabel === label);
};
const type = async (label, value) => {
  const element = await wait(() => field(label), label);
  const proto = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value").set.call(element, value);
  element.dispatchEvent(new Event("input", { bubbles: true }));
};
const choose = async (label, value) => {
  const element = await wait(() => field(label), label);
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(element, value);
  element.dispatchEvent(new Event("change", { bubbles: true }));
};
const send = async (message) => {
  await type("Текст задачи", message);
  const button = await wait(() => {
    const found = document.querySelector("button.send-button");
    return found && !found.disabled && found;
  }, "an enabled send button");
  button.click();
};
const text = async (selector) => (await wait(() => document.querySelector(selector), selector)).textContent;
const shown = (caption) => wait(() => byText("p, span, pre, dd", caption), caption);
// The texts of the conversation's messages, oldest first.
const messages = () =>
  [...document.querySelectorAll("article.message")].map((message) => message.firstChild?.textContent ?? "");
