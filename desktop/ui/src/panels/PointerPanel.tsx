// "Указатель": moves the pointer to desktop coordinates and, when the back end allows it,
// clicks there after its own confirmation. No busy state: each press sends its command.
import { useState, type FormEvent } from "react";
import { call } from "../bridge/commands";
import { PaneHeading } from "../core/PaneHeading";
import { attempt, useMounted } from "../core/lifetime";
import { useAvailability } from "./availability";
import { pointerNumbers } from "./pointer";

export interface PointerPoint {
  x: string;
  y: string;
}

export interface PointerPanelProps {
  native: boolean;
  close(): void;
  point: PointerPoint;
  setPoint(point: PointerPoint): void;
}

export function PointerPanel({ native, close, point, setPoint }: PointerPanelProps) {
  const [note, setNote] = useState("");
  const clickAvailable = useAvailability(() => call("pointer_click_available"), native) === true;
  const mounted = useMounted();

  // No busy state here: a second press while a command runs sends a second command.
  const act = (body: (numbers: { x: number; y: number }) => Promise<string>) => {
    const numbers = pointerNumbers(point);
    if (!numbers) return;
    void attempt(() => body(numbers), setNote, { current: mounted, failed: setNote });
  };
  const { x, y } = point;
  const move = (event: FormEvent) => {
    event.preventDefault();
    void act(async (numbers) => {
      await call("move_pointer", numbers);
      return `Указатель перемещён в точку ${x}, ${y}`;
    });
  };
  const click = () =>
    void act(async (numbers) =>
      (await call("click_pointer", numbers)) ? `Щелчок в точке ${x}, ${y}` : "Щелчок отменён",
    );

  const empty = x === "" || y === "";
  return (
    <aside className="inspector" aria-label="Управление указателем">
      <PaneHeading title="Указатель" closeLabel="Свернуть указатель" onClose={close} />
      <form className="tool-form" onSubmit={move}>
        <p className="tool-note">Введите координаты в пикселях на рабочем столе.</p>
        <div className="coordinates">
          <label>
            X
            <input
              type="number"
              step={1}
              required
              value={x}
              onChange={(event) => setPoint({ x: event.target.value, y })}
            />
          </label>
          <label>
            Y
            <input
              type="number"
              step={1}
              required
              value={y}
              onChange={(event) => setPoint({ x, y: event.target.value })}
            />
          </label>
        </div>
        <button type="submit" className="primary" disabled={!native || empty}>
          Переместить указатель
        </button>
        {clickAvailable && (
          <button type="button" disabled={empty} onClick={click}>
            Щёлкнуть в этой точке
          </button>
        )}
        {note && (
          <p className="tool-note" role="status">
            {note}
          </p>
        )}
      </form>
    </aside>
  );
}
