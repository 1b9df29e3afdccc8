// The comparison panel edits with LF line breaks (the editor turns CR LF into LF), while
// the file on disk may break its lines with CR LF. An edit goes back in the file's own form:
// the majority of its breaks, CR LF on a tie, so saving one line never rewrites every other.
export function lfText(text: string): string {
  return text.replace(/\r\n/g, "\n");
}

export function usesCrLf(text: string): boolean {
  const all = text.split("\n").length - 1;
  const crlf = text.split("\r\n").length - 1;
  return crlf > 0 && crlf >= all - crlf;
}

export function draftForFile(read: string, edited: string): string {
  return usesCrLf(read) ? edited.replace(/\r?\n/g, "\r\n") : edited;
}

// A file is edited when its edited text differs from the text read, line breaks aside.
export function isEdited(read: string, edited: string): boolean {
  return edited !== lfText(read);
}
