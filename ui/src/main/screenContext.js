import { createContext } from "preact";
import { useContext } from "preact/hooks";

/**
 * What the main screen's parts share, one concern each: `status` (the session), `notify` (the
 * toasts), `lists` (useLists), `selection` with its `dispatch` (selection.js), `autotype`
 * (useAutotypePick), `account` (useAccount) and `dialogs` (useDialogs).
 */
export const ScreenContext = createContext(null);

export function useScreen() {
  return useContext(ScreenContext);
}
