// Agent task group: the open project's task snapshot, whether its panel is shown, the
// progress of a running task, its summary, the stopping flag and the check command.
import { useState } from "react";
import type { TaskSnapshot } from "../../bridge/records";

export function useTaskState() {
  const [snapshot, setSnapshot] = useState<TaskSnapshot | null>(null);
  const [running, setRunning] = useState(false);
  const [panelShown, setPanelShown] = useState(false);
  const [progress, setProgress] = useState("");
  const [steps, setSteps] = useState<string[]>([]);
  const [summary, setSummary] = useState("");
  const [stopping, setStopping] = useState(false);
  const [checkCommand, setCheckCommand] = useState("");
  return {
    snapshot,
    setSnapshot,
    running,
    setRunning,
    panelShown,
    setPanelShown,
    progress,
    setProgress,
    steps,
    setSteps,
    summary,
    setSummary,
    stopping,
    setStopping,
    checkCommand,
    setCheckCommand,
  };
}

export type TaskState = ReturnType<typeof useTaskState>;
