// Rules of the browser and SSH panel that need no view: which SSH check can run, the remote
// command it shows, and the value a form field starts with.
import type { FormField } from "../bridge/records";

export type SshCheckKind = "status" | "service" | "preview";

export interface SshInputs {
  available: boolean | null;
  check: SshCheckKind;
  service: string;
  project: boolean;
  file: string;
  remote: string;
}

export function sshReady({ available, check, service, project, file, remote }: SshInputs): boolean {
  if (available !== true) return false;
  if (check === "service") return service.trim() !== "";
  if (check === "preview") return project && file !== "" && remote.trim() !== "";
  return true;
}

// What the server runs, as the panel shows it before the check.
export function remoteCommand(check: SshCheckKind, service: string): string {
  return check === "service" ? `systemctl is-active -- ${service.trim() || "имя-службы"}` : "uptime; df -h";
}

export function defaultFieldValue(field: FormField): string {
  const first = field.choices?.[0];
  if (first) return first.value;
  return field.kind === "checkbox" ? "true" : "";
}
