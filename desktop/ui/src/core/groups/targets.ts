// Tool targets group: the connection panel's target, the terminal command and the pointer.
import { useState } from "react";

export interface ConnectionTarget {
  kind: "browser" | "ssh";
  target: string;
}

export function useTargetState() {
  const [connection, setConnection] = useState<ConnectionTarget>({ kind: "browser", target: "" });
  const [terminalCommand, setTerminalCommand] = useState("");
  const [pointer, setPointer] = useState({ x: "", y: "" });
  return { connection, setConnection, terminalCommand, setTerminalCommand, pointer, setPointer };
}
