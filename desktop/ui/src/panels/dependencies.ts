// The lock files a project's root may hold and the locked install each one calls for.
export interface LockRow {
  file: string;
  command: string;
  explanation: string;
}

export const LOCK_ROWS: readonly LockRow[] = [
  {
    file: "package-lock.json",
    command: "npm ci --ignore-scripts",
    explanation: "npm пересоздаст node_modules по файлу блокировки.",
  },
  {
    file: "pnpm-lock.yaml",
    command: "pnpm install --frozen-lockfile --ignore-scripts",
    explanation: "pnpm поставит зависимости по файлу блокировки.",
  },
  {
    file: "Cargo.lock",
    command: "cargo fetch --locked",
    explanation: "Cargo загрузит зависимости по файлу блокировки.",
  },
];

// `files` are project-relative paths, so only a lock file in the root is an entry by its bare name.
export function lockRows(files: readonly string[]): LockRow[] {
  const present = new Set(files);
  return LOCK_ROWS.filter((row) => present.has(row.file));
}

export function isNpmProject(files: readonly string[]): boolean {
  return files.includes("package.json") && files.includes("package-lock.json");
}
