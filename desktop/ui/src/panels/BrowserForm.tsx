// A form field of the page in the preview window, and the value the browser tool fills in.
import type { FormField } from "../bridge/records";

// The fields the page's forms offer, as listed for `address`.
export interface FormList {
  address: string;
  fields: FormField[];
}

// The form list's address names its site; the page engine parses it.
export function hostOf(address: string): string {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}

export interface FieldFormProps {
  forms: FormList;
  field: FormField;
  fieldIndex: number;
  choose(index: number): void;
  value: string;
  setValue(value: string): void;
  busy: boolean;
  fill(): void;
}

export function FieldForm({ forms, field, fieldIndex, choose, value, setValue, busy, fill }: FieldFormProps) {
  const choices =
    field.kind === "checkbox"
      ? [
          { value: "true", label: "Отметить" },
          { value: "false", label: "Снять отметку" },
        ]
      : field.kind === "select"
        ? (field.choices ?? [])
        : null;
  return (
    <>
      <label htmlFor="form-field">Поле страницы</label>
      <select id="form-field" value={fieldIndex} onChange={(event) => choose(Number(event.target.value))}>
        {forms.fields.map((item, index) => (
          <option key={index} value={index}>
            {item.label} · форма {item.form}
          </option>
        ))}
      </select>
      <label htmlFor="form-value">Значение</label>
      {choices ? (
        <select id="form-value" value={value} onChange={(event) => setValue(event.target.value)}>
          {choices.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
      ) : (
        <textarea
          id="form-value"
          rows={2}
          maxLength={1000}
          value={value}
          onChange={(event) => setValue(event.target.value)}
        />
      )}
      <button type="button" disabled={busy} onClick={fill}>
        Заполнить выбранное поле
      </button>
    </>
  );
}
