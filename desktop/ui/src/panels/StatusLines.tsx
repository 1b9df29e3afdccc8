// A panel's last success text (a status) and its last failure (an alert), each when set.
export function StatusLines({ message = "", error = "" }: { message?: string; error?: string }) {
  return (
    <>
      {message && (
        <p className="tool-note" role="status">
          {message}
        </p>
      )}
      {error && (
        <p className="tool-note" role="alert">
          {error}
        </p>
      )}
    </>
  );
}
