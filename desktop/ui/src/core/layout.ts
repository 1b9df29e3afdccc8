// Layout group: which side panel is shown and whether the navigator is.
export type Panel = "diff" | "notes" | "git" | "dependencies" | "mcp" | "connections" | "pointer" | "terminal";

// Toggling shows a panel, or hides it when it is the one shown.
export function toggledPanel(current: Panel | null, panel: Panel): Panel | null {
  return current === panel ? null : panel;
}

// The terminal panel stands in the message list, so only the others take a column.
export function workspaceClass(panel: Panel | null, navigator: boolean): string {
  const classes = ["workspace"];
  if (panel !== null && panel !== "terminal") classes.push("has-inspector");
  if (navigator) classes.push("has-navigator");
  return classes.join(" ");
}
