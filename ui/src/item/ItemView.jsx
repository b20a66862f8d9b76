// Placeholder until the item view lands; props as the main screen passes them:
// vaultId, itemId, vaultName, generation, canEdit, clearSeconds, notify(text, kind),
// onAutotyped(), onEdit(detail), onDeleted().
export function ItemView({ vaultName }) {
  return (
    <div class="pane">
      <p class="muted">{vaultName}</p>
    </div>
  );
}
