import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { ItemEditor } from "../item/ItemEditor.jsx";
import { ItemView } from "../item/ItemView.jsx";
import { callCommand, errorText } from "../shared/commands.js";
import { trimText } from "../shared/trim.js";
import { InviteDialog } from "./InviteDialog.jsx";
import { ItemList } from "./ItemList.jsx";
import { isWritable, vaultForNewItem, writableVaults } from "./roles.js";
import { Sidebar } from "./Sidebar.jsx";
import { useAutotypePick } from "./useAutotypePick.js";
import { useLayerHistory } from "./useLayerHistory.js";
import { useLists } from "./useLists.js";
import { usePageTimers } from "./usePageTimers.js";
import { Toast } from "./Toast.jsx";
import { useToast } from "./useToast.js";
import { VaultDialog } from "./VaultDialog.jsx";
import { visibleItems } from "./visibleItems.js";

export const NO_WRITABLE_VAULT = "Create a vault first, or ask for edit access to one.";
const DEFAULT_CLEAR_SECONDS = 30;

/** What an unlocked member works in: sidebar, item list, detail column, dialogs and toasts. */
export function MainScreen({ status, onLocked }) {
  const online = status.online;
  const { toast, notify, dismiss } = useToast();
  const lists = useLists(notify);
  const { vaults, items, vaultNames, generation, reload } = lists;

  const [selectedVaultId, setSelectedVaultId] = useState(null);
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState(null);
  const [editor, setEditor] = useState(null);
  const [dialogVault, setDialogVault] = useState(null);
  const [inviteCode, setInviteCode] = useState(null);
  const [syncing, setSyncing] = useState(false);
  const [info, setInfo] = useState(null);
  const [menuOpen, setMenuOpen] = useState(false);

  const pageSync = async () => {
    if (!online) return;
    setSyncing(true);
    try {
      await callCommand("sync");
    } catch (failure) {
      notify(errorText(failure), "error");
    }
    await reload();
    setSyncing(false);
  };
  const pageLock = async () => {
    await callCommand("lock").catch(() => {});
    onLocked();
  };

  usePageTimers({ onSync: pageSync, onLock: pageLock });
  useEffect(() => {
    reload();
  }, []);
  const { pick, cancel: cancelPick, clear: clearPick } = useAutotypePick(notify);
  useEffect(() => {
    callCommand("integration_info").then(setInfo, () => {});
  }, []);
  useLayerHistory(
    editor !== null || selected !== null || menuOpen,
    useCallback(() => {
      setEditor(null);
      setSelected(null);
      setMenuOpen(false);
    }, []),
  );

  const visible = useMemo(
    () => visibleItems({ items, index: lists.index, vaultId: selectedVaultId, search, pick }),
    [items, lists.index, selectedVaultId, search, pick],
  );

  const selectVault = (vaultId) => {
    setSelectedVaultId(vaultId);
    setMenuOpen(false);
  };
  const selectItem = useCallback((item) => {
    setSelected({ vaultId: item.vault_id, itemId: item.id });
    setEditor(null);
  }, []);
  const newItem = () => {
    const vault = vaultForNewItem(vaults, selectedVaultId);
    if (vault === null) notify(NO_WRITABLE_VAULT, "error");
    else setEditor({ vaultId: vault.id, detail: null });
  };
  const createVault = async (text) => {
    const name = trimText(text);
    if (name === "") return true;
    try {
      const id = await callCommand("create_vault", { name });
      await reload();
      setSelectedVaultId(id);
      return true;
    } catch (failure) {
      notify(errorText(failure), "error");
      return false;
    }
  };
  const invite = () =>
    callCommand("create_invite").then(setInviteCode, (failure) =>
      notify(errorText(failure), "error"),
    );
  const back = () => {
    setEditor(null);
    setSelected(null);
  };

  const selectedSummary =
    selected && items.find((item) => item.id === selected.itemId && item.vault_id === selected.vaultId);
  const selectedVault = selected && vaults.find((vault) => vault.id === selected.vaultId);

  let detail;
  if (editor !== null) {
    detail = (
      <ItemEditor
        key={editor.detail?.id ?? "new"}
        vaults={writableVaults(vaults)}
        vaultId={editor.vaultId}
        detail={editor.detail}
        onSaved={(vaultId, itemId) => {
          setEditor(null);
          setSelected({ vaultId, itemId });
          notify("Saved");
          reload();
        }}
        onConflict={reload}
        onCancel={() => setEditor(null)}
      />
    );
  } else if (selectedSummary && selectedVault) {
    detail = (
      <ItemView
        key={`${selected.vaultId}/${selected.itemId}`}
        vaultId={selected.vaultId}
        itemId={selected.itemId}
        vaultName={selectedVault.name}
        generation={generation}
        canEdit={online && isWritable(selectedVault)}
        clearSeconds={info?.clipboard_clear_seconds ?? DEFAULT_CLEAR_SECONDS}
        notify={notify}
        onAutotyped={clearPick}
        onEdit={(itemDetail) => setEditor({ vaultId: selected.vaultId, detail: itemDetail })}
        onDeleted={() => {
          setSelected(null);
          reload();
          notify("Deleted");
        }}
        onConflict={reload}
      />
    );
  } else {
    detail = (
      <div class="centered">
        <p class="muted">Select an item</p>
      </div>
    );
  }

  const classes = ["main-screen"];
  if (menuOpen) classes.push("menu-open");
  if (editor !== null || selected !== null) classes.push("showing-detail");

  return (
    <div class={classes.join(" ")}>
      <Sidebar
        status={status}
        info={info}
        vaults={vaults}
        itemCount={items.length}
        selectedVaultId={selectedVaultId}
        syncing={syncing}
        onSelectVault={selectVault}
        onOpenVault={setDialogVault}
        onCreateVault={createVault}
        onSync={pageSync}
        onInvite={invite}
        onLock={pageLock}
      />
      <div class="scrim" onClick={() => setMenuOpen(false)} />
      <ItemList
        visible={visible}
        totalCount={items.length}
        selected={selected}
        showVaultNames={selectedVaultId === null}
        vaultNames={vaultNames}
        pick={pick}
        online={online}
        search={search}
        onSearch={setSearch}
        onNew={newItem}
        onMenu={() => setMenuOpen(true)}
        onSelectItem={selectItem}
        onCancelPick={cancelPick}
      />
      <main class="detail-column">
        <button type="button" class="mobile-only back" onClick={back}>
          ‹ Back
        </button>
        {detail}
      </main>
      {dialogVault && (
        <VaultDialog
          vault={vaults.find((vault) => vault.id === dialogVault.id) ?? dialogVault}
          online={online}
          myEmail={status.email ?? ""}
          notify={notify}
          onClose={() => setDialogVault(null)}
          onChanged={reload}
          onVaultDeleted={() => {
            setDialogVault(null);
            setSelectedVaultId(null);
            setSelected(null);
            reload();
          }}
        />
      )}
      {inviteCode !== null && (
        <InviteDialog code={inviteCode} notify={notify} onClose={() => setInviteCode(null)} />
      )}
      <Toast toast={toast} onDismiss={dismiss} />
    </div>
  );
}
