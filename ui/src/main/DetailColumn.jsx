import { ItemEditor } from "../item/ItemEditor.jsx";
import { ItemView } from "../item/ItemView.jsx";
import { isWritable, writableVaults } from "./roles.js";
import { useScreen } from "./screenContext.js";

const DEFAULT_CLEAR_SECONDS = 30;

/** The editor, else the item chosen while it is still listed, else "Select an item". */
function Detail() {
  const { status, notify, lists, selection, dispatch, autotype, account } = useScreen();
  const { vaults, items, generation, reload } = lists;
  const { editor, item } = selection;

  if (editor !== null) {
    return (
      <ItemEditor
        key={editor.detail?.id ?? "new"}
        vaults={writableVaults(vaults)}
        vaultId={editor.vaultId}
        detail={editor.detail}
        onSaved={(vaultId, itemId) => {
          dispatch({ type: "show", vaultId, itemId });
          notify("Saved");
          reload();
        }}
        onConflict={reload}
        onCancel={() => dispatch({ type: "closeEditor" })}
      />
    );
  }
  const listed =
    item && items.some((entry) => entry.id === item.itemId && entry.vault_id === item.vaultId);
  const vault = item && vaults.find((entry) => entry.id === item.vaultId);
  if (!listed || !vault) {
    return (
      <div class="centered">
        <p class="muted">Select an item</p>
      </div>
    );
  }
  return (
    <ItemView
      key={`${item.vaultId}/${item.itemId}`}
      vaultId={item.vaultId}
      itemId={item.itemId}
      vaultName={vault.name}
      generation={generation}
      canEdit={status.online && isWritable(vault)}
      clearSeconds={account.info?.clipboard_clear_seconds ?? DEFAULT_CLEAR_SECONDS}
      notify={notify}
      onAutotyped={autotype.clear}
      onEdit={(detail) => dispatch({ type: "edit", vaultId: item.vaultId, detail })}
      onDeleted={() => {
        dispatch({ type: "deleted" });
        reload();
        notify("Deleted");
      }}
      onConflict={reload}
    />
  );
}

/** The detail column, with the back button of narrow windows. */
export function DetailColumn() {
  const { dispatch } = useScreen();
  return (
    <main class="detail-column">
      <button type="button" class="mobile-only back" onClick={() => dispatch({ type: "back" })}>
        ‹ Back
      </button>
      <Detail />
    </main>
  );
}
