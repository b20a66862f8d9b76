import { useEffect, useRef } from "preact/hooks";

export const SYNC_EVERY_MS = 60_000;
export const LOCK_AFTER_HIDDEN_MS = 120_000;

/**
 * Page sync every 60 s and on each window focus; page lock when the page shows again after more
 * than 120 s hidden. The callbacks may change between renders; the watches stay.
 */
export function usePageTimers({ onSync, onLock }) {
  const latest = useRef({ onSync, onLock });
  latest.current = { onSync, onLock };

  useEffect(() => {
    let hiddenAt = null;
    const visibility = () => {
      if (document.visibilityState === "hidden") {
        hiddenAt = performance.now();
        return;
      }
      const noted = hiddenAt;
      hiddenAt = null;
      if (noted !== null && performance.now() - noted > LOCK_AFTER_HIDDEN_MS) latest.current.onLock();
    };
    const sync = () => latest.current.onSync();
    document.addEventListener("visibilitychange", visibility);
    window.addEventListener("focus", sync);
    const interval = setInterval(sync, SYNC_EVERY_MS);
    return () => {
      document.removeEventListener("visibilitychange", visibility);
      window.removeEventListener("focus", sync);
      clearInterval(interval);
    };
  }, []);
}
