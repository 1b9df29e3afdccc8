// A small MCP server on the official TypeScript SDK, over Streamable HTTP on 127.0.0.1.
// It keeps sessions (ids, DELETE), lists text and binary resources and two tools, and
// answers either with JSON documents (--json) or with event streams (the default).
// Prints {"port": N} once it listens. GET /_control/log answers what it saw of sessions.
import { randomUUID } from "node:crypto";
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { createMcpExpressApp } from "@modelcontextprotocol/sdk/server/express.js";
import { z } from "zod";

const jsonMode = process.argv.includes("--json");
const transports = new Map();
const log = { sessions: [], deletes: [], authorization: [] };

// A private-key marker assembled at run time, so this file itself holds none.
const keyMarker = ["-----BEGIN", "RSA PRIVATE KEY-----"].join(" ");

function buildServer() {
  const server = new McpServer({ name: "orvane-fixture", version: "1.0.0" });
  const text = (uri, value) => ({ contents: [{ uri: uri.href, mimeType: "text/plain", text: value }] });
  server.registerResource("readme", "fixture://readme", { description: "Project notes" },
    async (uri) => text(uri, "Привет from the fixture"));
  server.registerResource("logo", "fixture://logo", { mimeType: "image/png" },
    async (uri) => ({ contents: [{ uri: uri.href, mimeType: "image/png", blob: "iVBORw0KGgo=" }] }));
  server.registerResource("parts", "fixture://parts", {},
    async (uri) => ({ contents: [
      { uri: uri.href, text: "first" },
      { uri: uri.href, blob: "AAAA" },
      { uri: uri.href, text: "second" },
    ] }));
  server.registerResource("long", "fixture://long", {},
    async (uri) => text(uri, "ж".repeat(8001)));
  server.registerResource("key", "fixture://key", {},
    async (uri) => text(uri, `config\n${keyMarker}\nMIIE...\n`));
  server.registerTool("echo", {
    description: "Echoes its text",
    inputSchema: { text: z.string() },
  }, async ({ text: value }) => ({ content: [{ type: "text", text: value }] }));
  server.registerTool("time", {}, async () => ({ content: [{ type: "text", text: "now" }] }));
  return server;
}

const app = createMcpExpressApp({ host: "127.0.0.1" });

app.post("/mcp", async (req, res) => {
  log.authorization.push(req.headers["authorization"] ?? null);
  const id = req.headers["mcp-session-id"];
  let transport = id ? transports.get(id) : undefined;
  if (id && !transport) {
    res.status(404).json({ jsonrpc: "2.0", error: { code: -32001, message: "Session not found" }, id: null });
    return;
  }
  if (!transport) {
    transport = new StreamableHTTPServerTransport({
      sessionIdGenerator: () => randomUUID(),
      enableJsonResponse: jsonMode,
      onsessioninitialized: (sid) => { transports.set(sid, transport); log.sessions.push(sid); },
      onsessionclosed: (sid) => { transports.delete(sid); },
    });
    await buildServer().connect(transport);
  }
  await transport.handleRequest(req, res, req.body);
});

app.delete("/mcp", async (req, res) => {
  const id = req.headers["mcp-session-id"];
  log.deletes.push(id ?? null);
  const transport = id ? transports.get(id) : undefined;
  if (!transport) { res.status(404).end(); return; }
  await transport.handleRequest(req, res);
});

app.get("/_control/log", (req, res) => res.json(log));

const listener = app.listen(0, "127.0.0.1", () => {
  process.stdout.write(JSON.stringify({ port: listener.address().port }) + "\n");
});
