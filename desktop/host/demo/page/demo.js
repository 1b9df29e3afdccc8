// The demo page: calls the demo's commands through the bridge and shows what comes back.
"use strict";

const bridge = window.__ORVANE__;
const log = (text) => {
  const item = document.createElement("li");
  item.textContent = text;
  document.getElementById("log").append(item);
};

if (bridge) {
  document.getElementById("status").textContent = "Мост подключён";
  bridge.listen("browser-download", (address) => log("browser-download: " + address));
  document.getElementById("echo").onclick = async () => {
    try { log("echo: " + JSON.stringify(await bridge.invoke("echo", { text: "привет" }))); }
    catch (error) { log("error: " + error); }
  };
  document.getElementById("count").onclick = async () => {
    let received = 0;
    const numbers = new bridge.Channel(() => { received += 1; });
    const total = await bridge.invoke("count", { to: 1000, numbers });
    log("count: " + total + " sent, " + received + " received");
  };
  document.getElementById("ask").onclick = async () => {
    log("ask: " + JSON.stringify(await bridge.invoke("ask", { text: "Продолжить?" })));
  };
}
