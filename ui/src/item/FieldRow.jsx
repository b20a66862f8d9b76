import { useState } from "preact/hooks";

export const MASK = "••••••••••••";

/** One caption and value of the item view, masked while it is a secret not shown. */
export function FieldRow({ label, value, secret, onCopy }) {
  const [shown, setShown] = useState(false);
  if (value == null || value === "") return null;
  const masked = secret && !shown;
  return (
    <div class="field-row">
      <span class="field-caption">{label}</span>
      <span class={secret ? "field-value mono" : "field-value"}>{masked ? MASK : value}</span>
      <span class="field-buttons">
        {secret && (
          <button type="button" onClick={() => setShown(!shown)}>
            {shown ? "Hide" : "Show"}
          </button>
        )}
        <button type="button" onClick={() => onCopy(label, value, secret)}>
          Copy
        </button>
      </span>
    </div>
  );
}
