// The name proposed in the save dialog for a file at `address`: the last segment of its path
// when it is a plain file name, else "download". An address that does not parse throws the
// page engine's own error.
const PLAIN_NAME = /^[a-z0-9][a-z0-9_.-]{0,100}$/i;

export function suggested_file_name(address: string): string {
  const last = new URL(address).pathname.split("/").pop() ?? "";
  return PLAIN_NAME.test(last) ? last : "download";
}
