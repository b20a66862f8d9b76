import { useRef, useState } from "preact/hooks";
import { callCommand, errorText } from "../shared/commands.js";
import { isConflict } from "../shared/conflict.js";
import { useInitialFocus } from "../shared/useInitialFocus.js";
import { formToItem, itemToForm } from "./itemForm.js";
import { PasswordRow } from "./PasswordRow.jsx";

const TYPE_CHOICES = [
  ["login", "Login"],
  ["rdp", "RDP host"],
  ["api_key", "API key"],
  ["note", "Note"],
];

const AUTOTYPE_HINT =
  "Also available: {TOTP}, {DELAY 500}, {SPACE}, {ESC} and arrow keys. Other text is typed as written.";

function parseTotp(input) {
  return callCommand("parse_totp", { input });
}

/** Creates an item of one of the four kinds, or changes the given one. */
export function ItemEditor({ vaults, vaultId, detail, onSaved, onConflict, onCancel }) {
  const edited = detail ? detail.item : null;
  const [form, setForm] = useState(() => itemToForm(edited));
  const [chosenVault, setChosenVault] = useState(vaultId);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const savingNow = useRef(false);
  const nameField = useRef(null);
  // The revision the edit is based on: the one opened, then the one loaded after a conflict.
  const baseRevision = useRef(detail ? detail.revision : null);

  useInitialFocus(nameField);

  const change = (key) => (event) => {
    const target = event.currentTarget;
    const value = target.type === "checkbox" ? target.checked : target.value;
    setForm((current) => ({ ...current, [key]: value }));
  };
  const text = (key) => ({ value: form[key], onInput: change(key) });
  const noSpell = (key) => ({ ...text(key), spellcheck: false });
  const setPassword = (password) => setForm((current) => ({ ...current, password }));

  // After a conflict the next save is based on the version just loaded; when that cannot be read
  // (deleted elsewhere), on whatever the store holds.
  const rebase = () =>
    callCommand("get_item", { vaultId, itemId: detail.id }).then(
      (answer) => (baseRevision.current = answer.revision),
      () => (baseRevision.current = null),
    );

  const submit = async (event) => {
    event.preventDefault();
    if (savingNow.current) return;
    savingNow.current = true;
    setSaving(true);
    setError("");
    const target = detail ? vaultId : chosenVault;
    let savedId;
    try {
      const item = await formToItem(form, edited, parseTotp);
      const args = { vaultId: target, itemId: detail ? detail.id : null, item };
      if (baseRevision.current !== null) args.baseRevision = baseRevision.current;
      savedId = await callCommand("save_item", args);
    } catch (failure) {
      const message = errorText(failure);
      setError(message);
      savingNow.current = false;
      setSaving(false);
      if (isConflict(message)) {
        onConflict();
        if (detail) rebase();
      }
      return;
    }
    onSaved(target, savedId);
  };

  const editedTotp = edited?.type === "login" && edited.totp != null;
  return (
    <form class="pane form-fields" onSubmit={submit}>
      <h2>{detail ? "Edit item" : "New item"}</h2>
      {!detail && (
        <div class="form-row">
          <label class="field">
            Type
            <select value={form.type} onChange={change("type")}>
              {TYPE_CHOICES.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <label class="field">
            Vault
            <select value={chosenVault} onChange={(event) => setChosenVault(event.currentTarget.value)}>
              {vaults.map((vault) => (
                <option key={vault.id} value={vault.id}>
                  {vault.name}
                </option>
              ))}
            </select>
          </label>
        </div>
      )}
      <label class="field">
        Name
        <input ref={nameField} required {...text("name")} />
      </label>
      {form.type === "login" && (
        <>
          <label class="field">
            Username
            <input {...noSpell("username")} />
          </label>
          <PasswordRow value={form.password} onChange={setPassword} />
          <label class="field">
            Websites (one per line)
            <textarea rows={2} {...noSpell("urls")} />
          </label>
          <label class="field">
            One-time code secret
            <input
              {...noSpell("totpInput")}
              autocomplete="off"
              placeholder={
                editedTotp
                  ? "Configured — paste a new secret to replace it"
                  : "Base32 secret or otpauth:// link"
              }
            />
          </label>
          {editedTotp && (
            <label class="check">
              <input type="checkbox" checked={form.removeTotp} onChange={change("removeTotp")} />
              Remove the one-time code
            </label>
          )}
          <details class="autotype">
            <summary>Auto-type</summary>
            <label class="field">
              Window titles (one per line, * matches anything)
              <textarea
                rows={2}
                placeholder="Leave empty to match this item's name"
                {...noSpell("windowTitles")}
              />
            </label>
            <label class="field">
              Keystroke sequence
              <input
                class="mono"
                placeholder="{USERNAME}{TAB}{PASSWORD}{ENTER}"
                {...noSpell("autotype")}
              />
            </label>
            <p class="hint">{AUTOTYPE_HINT}</p>
          </details>
        </>
      )}
      {form.type === "rdp" && (
        <>
          <div class="form-row">
            <label class="field">
              Host
              <input required {...noSpell("host")} />
            </label>
            <label class="field">
              Port
              <input class="port" inputMode="numeric" {...text("port")} />
            </label>
          </div>
          <div class="form-row">
            <label class="field">
              Username
              <input {...noSpell("username")} />
            </label>
            <label class="field">
              Domain
              <input {...noSpell("domain")} />
            </label>
          </div>
          <PasswordRow value={form.password} onChange={setPassword} />
          <label class="field">
            Gateway
            <input {...noSpell("gateway")} />
          </label>
        </>
      )}
      {form.type === "api_key" && (
        <>
          <label class="field">
            Key
            <input class="mono" required {...noSpell("key")} />
          </label>
          <label class="field">
            Endpoint
            <input {...noSpell("endpoint")} />
          </label>
        </>
      )}
      <label class="field">
        Notes
        <textarea rows={form.type === "note" ? 10 : 3} {...text("notes")} />
      </label>
      <label class="field">
        Tags (comma separated)
        <input {...text("tags")} />
      </label>
      {error && <p class="error">{error}</p>}
      <div class="button-row">
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" class="primary" disabled={saving}>
          {saving ? "Saving…" : "Save"}
        </button>
      </div>
    </form>
  );
}
