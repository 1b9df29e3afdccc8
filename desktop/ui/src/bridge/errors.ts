// The text a failure shows: the back end answers plain strings, shown unchanged; an Error
// shows its message; anything else its text form.
export function errorText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
