import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { callCommand, errorText } from "../shared/commands.js";
import { searchIndex } from "./visibleItems.js";

/**
 * The vault and item lists, loaded as the screen opens. A reload replaces the vaults, then the
 * items, then raises `generation`; a failure stops it there with an error toast.
 */
export function useLists(notify) {
  const [vaults, setVaults] = useState([]);
  const [items, setItems] = useState([]);
  const [generation, setGeneration] = useState(0);
  const latestNotify = useRef(notify);
  latestNotify.current = notify;

  const reload = useCallback(async () => {
    try {
      setVaults(await callCommand("list_vaults"));
      setItems(await callCommand("list_items"));
      setGeneration((value) => value + 1);
    } catch (failure) {
      latestNotify.current(errorText(failure), "error");
    }
  }, []);
  useEffect(() => {
    reload();
  }, []);

  const index = useMemo(() => searchIndex(items), [items]);
  const vaultNames = useMemo(() => new Map(vaults.map((vault) => [vault.id, vault.name])), [vaults]);
  return { vaults, items, index, vaultNames, generation, reload };
}
