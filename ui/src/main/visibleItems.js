import { trimText } from "../shared/trim.js";

/** Per item, its searchable texts lower-cased once, so typing a search lowers nothing again. */
export function searchIndex(items) {
  return items.map((item) => [
    item.name.toLowerCase(),
    item.subtitle.toLowerCase(),
    ...item.tags.map((tag) => tag.toLowerCase()),
    ...item.urls.map((url) => url.toLowerCase()),
  ]);
}

/**
 * The items the list shows: a pending pick's candidates when it has any, else the selected
 * vault's items (or all), narrowed by the search text.
 */
export function visibleItems({ items, index, vaultId, search, pick }) {
  if (pick && pick.candidates.length > 0) {
    const ids = new Set(pick.candidates.map((candidate) => candidate.id));
    return items.filter((item) => ids.has(item.id));
  }
  const needle = trimText(search).toLowerCase();
  const result = [];
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (vaultId !== null && item.vault_id !== vaultId) continue;
    if (needle !== "" && !index[i].some((text) => text.includes(needle))) continue;
    result.push(item);
  }
  return result;
}
