import { useCallback, useEffect, useState } from "preact/hooks";
import { callCommand, errorText, onEvent } from "../shared/commands.js";

/**
 * The pending auto-type pick, asked at opening and on each `autotype-pick` event; `notice`
 * events become error toasts. Both subscriptions last while the screen is open.
 */
export function useAutotypePick(notify) {
  const [pick, setPick] = useState(null);

  const ask = useCallback(() => {
    callCommand("pending_autotype").then(
      (answer) => setPick(answer ?? null),
      () => setPick(null),
    );
  }, []);

  useEffect(() => {
    ask();
    const stopPick = onEvent("autotype-pick", ask);
    const stopNotice = onEvent("notice", (text) => notify(errorText(text), "error"));
    return () => {
      stopPick();
      stopNotice();
    };
  }, []);

  const cancel = useCallback(() => {
    callCommand("cancel_autotype").catch(() => {});
    setPick(null);
  }, []);

  const clear = useCallback(() => setPick(null), []);
  return { pick, cancel, clear };
}
