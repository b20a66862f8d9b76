import { useState } from "preact/hooks";
import { callCommand, errorText } from "../shared/commands.js";

/** The vault dialog's vault (as listed when it opened) and the invite dialog's fresh code. */
export function useDialogs(notify) {
  const [vault, setVault] = useState(null);
  const [inviteCode, setInviteCode] = useState(null);
  const invite = () =>
    callCommand("create_invite").then(setInviteCode, (failure) =>
      notify(errorText(failure), "error"),
    );
  return {
    vault,
    openVault: setVault,
    closeVault: () => setVault(null),
    inviteCode,
    invite,
    closeInvite: () => setInviteCode(null),
  };
}
