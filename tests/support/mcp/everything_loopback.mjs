// Runs @modelcontextprotocol/server-everything in its streamableHttp mode, but bound to
// 127.0.0.1 on a free port: the package listens on every interface of a fixed port, so
// its one listen() call is redirected before the package is loaded. Prints {"port": N}.
import net from "node:net";

const listen = net.Server.prototype.listen;
net.Server.prototype.listen = function (...args) {
  const callback = args.find((a) => typeof a === "function");
  this.once("listening", () => {
    process.stdout.write(JSON.stringify({ port: this.address().port }) + "\n");
  });
  return listen.call(this, { port: 0, host: "127.0.0.1" }, callback);
};
console.log = () => {};  // the package logs every request on standard output
process.argv.splice(2, process.argv.length - 2, "streamableHttp");
await import("@modelcontextprotocol/server-everything/dist/index.js");
