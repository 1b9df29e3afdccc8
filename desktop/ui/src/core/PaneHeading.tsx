// The first row of a side panel: its title and the "×" that closes it.
export interface PaneHeadingProps {
  title: string;
  closeLabel: string;
  onClose(): void;
  disabled?: boolean; // a panel that must not close while its command runs
}

export function PaneHeading({ title, closeLabel, onClose, disabled }: PaneHeadingProps) {
  return (
    <div className="pane-heading">
      <h2>{title}</h2>
      <button type="button" className="quiet-icon" aria-label={closeLabel} disabled={disabled} onClick={onClose}>
        ×
      </button>
    </div>
  );
}
