import { useEffect, useState } from "preact/hooks";
import { callCommand, errorText } from "../shared/commands.js";
import { usePageTimers } from "./usePageTimers.js";

/**
 * The account area's side: the integration facts (asked once), the page sync with its running
 * state and the page lock, both also started by the page's timers.
 */
export function useAccount({ online, notify, reload, onLocked }) {
  const [syncing, setSyncing] = useState(false);
  const [info, setInfo] = useState(null);

  const sync = async () => {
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
  const lock = async () => {
    await callCommand("lock").catch(() => {});
    onLocked();
  };

  usePageTimers({ onSync: sync, onLock: lock });
  useEffect(() => {
    callCommand("integration_info").then(setInfo, () => {});
  }, []);
  return { info, syncing, sync, lock };
}
