// The pointer fields as typed: both must be whole numbers that survive the trip as JSON
// numbers exactly (within ±(2^53 − 1)); anything else sends nothing.
export function pointerNumbers(point: { x: string; y: string }): { x: number; y: number } | null {
  if (point.x.trim() === "" || point.y.trim() === "") return null;
  const x = Number(point.x);
  const y = Number(point.y);
  return Number.isSafeInteger(x) && Number.isSafeInteger(y) ? { x, y } : null;
}
