// Cuts a text to at most `max` UTF-16 code units without splitting a surrogate pair: a lone
// half would make the whole bridge message malformed, so the back end would refuse the call.
export function cut_text(text: string, max: number): string {
  if (text.length <= max) return text;
  if (max <= 0) return "";
  const last = text.charCodeAt(max - 1);
  const splitsPair = last >= 0xd800 && last <= 0xdbff;
  return text.slice(0, splitsPair ? max - 1 : max);
}
