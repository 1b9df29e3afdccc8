// Form fields of the page at `address`: without `entry`, the JSON text of the first 24
// fillable fields; with it, puts `value` into that field as listed now and answers "true",
// or "false" (changing nothing) when the field is gone or refuses the value. "null" when the
// page is not at `address`.
(function (request) {
  'use strict';
  const {address, entry, value} = request;
  const cut = (text, limit) => {
    let end = Math.min(text.length, limit);
    if (end < text.length && /[\uD800-\uDBFF]/.test(text[end - 1]) && /[\uDC00-\uDFFF]/.test(text[end])) end -= 1;
    return text.slice(0, end).toWellFormed();
  };
  if (location.href !== address) return 'null';
  const kinds = new Set(['text', 'search', 'email', 'tel', 'url', 'number', 'date', 'textarea', 'select', 'checkbox']);
  const sensitive = new RegExp('password|passcode|passwd|one.time|otp|webauthn|credential|username|cc-|cvv|cvc|' +
    'credit.card|card.number|secret|api.?key|token|парол|токен|секрет|код из|код подтверждения|номер карты', 'i');
  const labelText = (element) => {
    const aria = element.getAttribute('aria-label');
    if (aria) return aria;
    const labels = Array.from(element.labels || [], (label) => {
      const copy = label.cloneNode(true);
      copy.querySelectorAll('input, select, textarea, button').forEach((inner) => inner.remove());
      return copy.textContent;
    }).join(' ');
    if (labels) return labels;
    return element.placeholder || element.name || element.id || '';
  };
  const forms = Array.from(document.forms);
  const records = [];
  const elements = document.querySelectorAll('input, textarea, select');
  for (let index = 0; index < elements.length && records.length < 24; index++) {
    const element = elements[index];
    if (!element.form || element.matches(':disabled') || element.readOnly || element.closest('[inert]')) continue;
    if (element.getClientRects().length === 0 || getComputedStyle(element).visibility !== 'visible') continue;
    const kind = element.tagName === 'SELECT' ? 'select' : element.tagName === 'TEXTAREA' ? 'textarea' : element.type;
    if (!kinds.has(kind) || (kind === 'select' && element.multiple)) continue;
    const name = element.name || element.id || '';
    const label = labelText(element).trim();
    const hint = [element.id, element.name, label, element.getAttribute('autocomplete') || ''].join(' ');
    if (label === '' || sensitive.test(hint)) continue;
    const choices = kind !== 'select' ? [] : Array.from(element.options)
      .filter((option) => !option.matches(':disabled')).slice(0, 32)
      .map((option) => ({value: option.value.toWellFormed(), label: cut(option.text.trim(), 100)}))
      .filter((choice) => choice.value.length <= 256);
    records.push({record: {index, form: forms.indexOf(element.form) + 1, name: cut(name, 120),
                           label: cut(label, 120), kind, choices}, element});
  }
  if (entry === undefined) return JSON.stringify(records.map(({record}) => record));

  const found = records.find(({record}) => record.index === entry.index && record.form === entry.form &&
    record.name === entry.name && record.label === entry.label && record.kind === entry.kind);
  if (!found) return 'false';
  const {record, element} = found;
  if (record.kind === 'checkbox') {
    if (value !== 'true' && value !== 'false') return 'false';
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'checked').set.call(element, value === 'true');
  } else {
    if (record.kind === 'select' && !record.choices.some((choice) => choice.value === value)) return 'false';
    if (element.maxLength >= 0 && element.maxLength < value.length) return 'false';
    const prototype = record.kind === 'select' ? HTMLSelectElement.prototype
      : record.kind === 'textarea' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    const property = Object.getOwnPropertyDescriptor(prototype, 'value');
    const before = property.get.call(element);
    property.set.call(element, value);
    if (property.get.call(element) !== value || (value !== '' && !element.validity.valid)) {
      property.set.call(element, before);
      return 'false';
    }
  }
  element.dispatchEvent(new Event('input', {bubbles: true}));
  element.dispatchEvent(new Event('change', {bubbles: true}));
  return 'true';
})
