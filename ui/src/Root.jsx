import { useEffect, useState } from "preact/hooks";
import { MainScreen } from "./main/MainScreen.jsx";
import { callCommand, errorText, onEvent } from "./shared/commands.js";
import { SignIn } from "./signin/SignIn.jsx";

/** Chooses between the sign-in screen and the main screen by the session status. */
export function Root() {
  const [status, setStatus] = useState(null);
  const [error, setError] = useState("");

  const askStatus = () =>
    callCommand("status").then(setStatus, (failure) => setError(errorText(failure)));

  useEffect(() => {
    askStatus();
    return onEvent("locked", askStatus);
  }, []);

  if (status === null) {
    return (
      <div class="centered">
        <p class="muted">{error || "Loading…"}</p>
      </div>
    );
  }
  if (status.unlocked) return <MainScreen status={status} onLocked={askStatus} />;
  return <SignIn status={status} onUnlocked={setStatus} />;
}
