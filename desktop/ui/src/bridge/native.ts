// The host bridge as the page finds it. Its presence is read once, when the script loads:
// inside the desktop program the page runs in native mode, in a plain browser it does not.

export interface NativeChannel<T> {
  readonly id: number;
  onmessage: ((message: T) => void) | null;
  close(): void;
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
}

export interface NativeBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new <T>(onmessage?: (message: T) => void) => NativeChannel<T>;
  listen<T>(event: string, listener: (payload: T) => void): () => void;
  dialog: {
    open(options: OpenDialogOptions): Promise<string | string[] | null>;
    save(options: SaveDialogOptions): Promise<string | null>;
  };
}

declare global {
  interface Window {
    __ORVANE__?: NativeBridge;
  }
}

export const bridge: NativeBridge | null =
  typeof window !== "undefined" && window.__ORVANE__ ? window.__ORVANE__ : null;

export const native = bridge !== null;

function expectBridge(): NativeBridge {
  if (!bridge) throw new Error("Veltra is not running inside the desktop program");
  return bridge;
}

// A channel the page passes as a command argument; messages arrive in order.
export function channel<T>(onmessage: (message: T) => void): NativeChannel<T> {
  const Channel = expectBridge().Channel;
  return new Channel<T>(onmessage);
}

// The back end's events, such as "browser-download"; answers the unlisten function.
export function listen<T>(event: string, listener: (payload: T) => void): () => void {
  return expectBridge().listen(event, listener);
}

export function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return expectBridge().dialog.open(options);
}

export function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  return expectBridge().dialog.save(options);
}
