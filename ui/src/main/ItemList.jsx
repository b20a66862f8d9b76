import { Component } from "preact";
import { useCallback, useMemo } from "preact/hooks";
import { vaultForNewItem } from "./roles.js";
import { useScreen } from "./screenContext.js";
import { visibleItems } from "./visibleItems.js";
import { WindowedList } from "./WindowedList.jsx";

export const NO_WRITABLE_VAULT = "Create a vault first, or ask for edit access to one.";

export const TYPE_LABELS = {
  login: "Login",
  rdp: "RDP",
  api_key: "API key",
  note: "Note",
  unreadable: "Unreadable",
};

/** One list entry; re-renders only when what it shows changes, so long lists stay cheap. */
class ItemEntry extends Component {
  shouldComponentUpdate(next) {
    const now = this.props;
    return (
      next.item !== now.item ||
      next.selected !== now.selected ||
      next.vaultName !== now.vaultName ||
      next.onSelect !== now.onSelect
    );
  }

  render({ item, selected, vaultName, onSelect }) {
    return (
      <button
        type="button"
        class={selected ? "item-entry selected" : "item-entry"}
        aria-current={selected ? "true" : undefined}
        onClick={() => onSelect(item)}
      >
        <span class="item-name">{item.name}</span>
        <span class="item-sub">
          <span class="chip">{TYPE_LABELS[item.item_type] ?? item.item_type}</span>
          <span class="subtitle">{item.subtitle}</span>
          {vaultName !== null && <span class="item-vault">{vaultName}</span>}
        </span>
      </button>
    );
  }
}

const entryKey = (item) => `${item.vault_id}/${item.id}`;

function PickBanner({ pick, onCancel }) {
  return (
    <div class="banner info">
      <span>{`Auto-type into “${pick.title}”: pick an item, then press Auto-type.`}</span>
      <button type="button" onClick={onCancel}>
        Cancel
      </button>
    </div>
  );
}

/** The list column: toolbar, banners and the visible items. */
export function ItemList() {
  const { status, notify, lists, selection, dispatch, autotype } = useScreen();
  const { items, index, vaults, vaultNames } = lists;
  const { vaultId, search, item: selected } = selection;
  const { pick } = autotype;
  const online = status.online;
  const showVaultNames = vaultId === null;

  const visible = useMemo(
    () => visibleItems({ items, index, vaultId, search, pick }),
    [items, index, vaultId, search, pick],
  );
  const onSelectItem = useCallback(
    (item) => dispatch({ type: "show", vaultId: item.vault_id, itemId: item.id }),
    [dispatch],
  );
  const onNew = () => {
    const vault = vaultForNewItem(vaults, vaultId);
    if (vault === null) notify(NO_WRITABLE_VAULT, "error");
    else dispatch({ type: "edit", vaultId: vault.id, detail: null });
  };
  const onSearch = (text) => dispatch({ type: "search", text });
  const openMenu = () => dispatch({ type: "menu", open: true });

  return (
    <section class="list-column" aria-label="Items">
      <div class="toolbar">
        <button type="button" class="mobile-only" aria-label="Vaults" onClick={openMenu}>
          ☰
        </button>
        <input
          type="search"
          placeholder="Search"
          aria-label="Search items"
          value={search}
          onInput={(event) => onSearch(event.currentTarget.value)}
        />
        <button type="button" class="primary" disabled={!online} onClick={onNew}>
          New
        </button>
      </div>
      {pick && <PickBanner pick={pick} onCancel={autotype.cancel} />}
      {!online && (
        <div class="banner offline">Offline — read only. Lock and unlock again to reconnect.</div>
      )}
      {visible.length === 0 ? (
        <p class="empty muted">
          {items.length === 0 ? "Nothing here yet. Add your first item." : "No matches."}
        </p>
      ) : (
        <WindowedList
          class="items"
          label="Items"
          rows={visible}
          rowKey={entryKey}
          renderRow={(item) => (
            <ItemEntry
              item={item}
              selected={
                selected !== null && selected.itemId === item.id && selected.vaultId === item.vault_id
              }
              vaultName={showVaultNames ? (vaultNames.get(item.vault_id) ?? "") : null}
              onSelect={onSelectItem}
            />
          )}
        />
      )}
    </section>
  );
}
