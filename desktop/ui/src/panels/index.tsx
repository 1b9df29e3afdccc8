// The tool panels: the side panels other than the comparison and instructions panels, the
// terminal panel at the end of the message list, and the confirmed click on a local page.
import type { PageServices, PanelViews, TerminalSlotProps } from "../app/slots";

// The side panel views by panel, keyed by the open project where they keep project state.
export function panelViews(_services: PageServices): PanelViews {
  return {};
}

export function TerminalSlot(_props: TerminalSlotProps) {
  return null;
}

// "Подтвердить щелчок" of the pending click confirmation.
export function confirmClick(services: PageServices): void {
  services.notices.setConfirmation(null);
}
