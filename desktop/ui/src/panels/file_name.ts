// The name the save dialog proposes for a file offered at an address: the last segment of
// the address's path when it is a plain file name, else "download". An address that does
// not parse throws the URL parser's error.
export function suggested_file_name(address: string): string {
  const segment = new URL(address).pathname.split("/").pop() ?? "";
  return /^[a-z0-9][a-z0-9_.-]{0,100}$/i.test(segment) ? segment : "download";
}
