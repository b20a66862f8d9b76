// Placeholder until the item editor lands; props as the main screen passes them:
// vaults, vaultId, detail, onSaved(vaultId, itemId), onConflict(), onCancel().
export function ItemEditor({ onCancel }) {
  return (
    <div class="pane">
      <h2>New item</h2>
      <div class="button-row">
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}
