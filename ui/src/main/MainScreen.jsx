import { useCallback, useReducer } from "preact/hooks";
import { DetailColumn } from "./DetailColumn.jsx";
import { ItemList } from "./ItemList.jsx";
import { OpenDialogs } from "./OpenDialogs.jsx";
import { ScreenContext } from "./screenContext.js";
import { NO_SELECTION, selectionReducer } from "./selection.js";
import { Sidebar } from "./Sidebar.jsx";
import { Toast } from "./Toast.jsx";
import { useAccount } from "./useAccount.js";
import { useAutotypePick } from "./useAutotypePick.js";
import { useDialogs } from "./useDialogs.js";
import { useLayerHistory } from "./useLayerHistory.js";
import { useLists } from "./useLists.js";
import { useToast } from "./useToast.js";

/**
 * What an unlocked member works in: sidebar, item list, detail column, dialogs and toasts. Each
 * concern keeps its own state; the parts read what they need from the screen's context.
 */
export function MainScreen({ status, onLocked }) {
  const { toast, notify, dismiss } = useToast();
  const lists = useLists(notify);
  const autotype = useAutotypePick(notify);
  const account = useAccount({ online: status.online, notify, reload: lists.reload, onLocked });
  const dialogs = useDialogs(notify);
  const [selection, dispatch] = useReducer(selectionReducer, NO_SELECTION);

  const showingDetail = selection.editor !== null || selection.item !== null;
  useLayerHistory(
    showingDetail || selection.menuOpen,
    useCallback(() => dispatch({ type: "closeLayers" }), []),
  );

  const classes = ["main-screen"];
  if (selection.menuOpen) classes.push("menu-open");
  if (showingDetail) classes.push("showing-detail");

  const screen = { status, notify, lists, selection, dispatch, autotype, account, dialogs };
  return (
    <ScreenContext.Provider value={screen}>
      <div class={classes.join(" ")}>
        <Sidebar />
        <div class="scrim" onClick={() => dispatch({ type: "menu", open: false })} />
        <ItemList />
        <DetailColumn />
        <OpenDialogs />
        <Toast toast={toast} onDismiss={dismiss} />
      </div>
    </ScreenContext.Provider>
  );
}
