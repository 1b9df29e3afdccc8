// Node's URL as an independent judge of our URL parser. Reads a JSON array of
// [input, base or null] pairs on standard input and prints a JSON array with, for each,
// null when Node refuses it, else the parts our tests compare.
"use strict";
const chunks = [];
process.stdin.on("data", (chunk) => chunks.push(chunk));
process.stdin.on("end", () => {
  const cases = JSON.parse(Buffer.concat(chunks).toString("utf8"));
  const results = cases.map(([input, base]) => {
    let url;
    try {
      url = base === null ? new URL(input) : new URL(input, base);
    } catch {
      return null;
    }
    const { href, hostname, port, pathname, origin, username, password } = url;
    return { href, hostname, port, pathname, origin, username, password };
  });
  process.stdout.write(JSON.stringify(results));
});
