// The main page's content-security policy. The host serves it with every asset; the build
// writes it out with the inline script's hash so the program embeds exactly this text.
// Commands travel over WebKit script messages, not HTTP, so the page may connect nowhere.
export const PAGE_SCHEME = "orvane:";

export function contentSecurityPolicy(scriptHash: string): string {
  const directives: [string, string[]][] = [
    ["default-src", ["'self'"]],
    ["script-src", ["'self'", PAGE_SCHEME, scriptHash]],
    ["connect-src", ["'none'"]],
    ["img-src", ["'self'", "data:"]],
    ["style-src", ["'self'", "'unsafe-inline'"]],
    ["object-src", ["'none'"]],
    ["base-uri", ["'none'"]],
    ["frame-src", ["'none'"]],
    ["frame-ancestors", ["'none'"]],
    ["form-action", ["'none'"]],
  ];
  return directives.map(([name, sources]) => [name, ...sources].join(" ")).join("; ");
}
