// What the screen has chosen: the vault filter, the search text, the item shown, the editor and
// the narrow windows' drawer. Steps that change several of them at once are one action each.

export const NO_SELECTION = {
  vaultId: null, // the sidebar's vault; null for All items
  search: "",
  item: null, // { vaultId, itemId } of the item shown
  editor: null, // { vaultId, detail }; detail is null for a new item
  menuOpen: false,
};

export function selectionReducer(state, action) {
  switch (action.type) {
    case "vault":
      return { ...state, vaultId: action.vaultId, menuOpen: false };
    case "vaultCreated":
      return { ...state, vaultId: action.vaultId };
    case "vaultDeleted":
      return { ...state, vaultId: null, item: null };
    case "search":
      return { ...state, search: action.text };
    case "show":
      return { ...state, item: { vaultId: action.vaultId, itemId: action.itemId }, editor: null };
    case "edit":
      return { ...state, editor: { vaultId: action.vaultId, detail: action.detail } };
    case "closeEditor":
      return { ...state, editor: null };
    case "deleted":
      return { ...state, item: null };
    case "back":
      return { ...state, item: null, editor: null };
    case "menu":
      return { ...state, menuOpen: action.open };
    case "closeLayers":
      return { ...state, item: null, editor: null, menuOpen: false };
    default:
      throw new Error(`unknown selection action: ${action.type}`);
  }
}
