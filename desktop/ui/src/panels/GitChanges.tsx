// A Git review as the panels show it: the diff of the tracked files, or a note that they have
// none, and the new files by name.
import type { GitReview } from "../bridge/records";

export interface GitChangesProps {
  review: GitReview;
  // The diff block's class and its accessible name, which say whose changes they are.
  className: string;
  label: string;
}

export function GitChanges({ review, className, label }: GitChangesProps) {
  return (
    <>
      {review.diff ? (
        <pre className={className} aria-label={label}>
          {review.diff}
        </pre>
      ) : (
        <p className="tool-note">Отслеживаемые файлы без изменений.</p>
      )}
      {review.untracked.length > 0 && <p className="tool-note">Новые файлы · {review.untracked.join(", ")}</p>}
    </>
  );
}
