import { useEffect, useState } from "preact/hooks";
import { callCommand, errorText, onEvent } from "./shared/commands.js";

/** Chooses between the sign-in screen and the main screen by the session status. */
export function Root() {
  const [status, setStatus] = useState(null);
  const [error, setError] = useState("");

  const askStatus = () =>
    callCommand("status").then(
      (answer) => setStatus(answer),
      (failure) => setError(errorText(failure)),
    );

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
  return <div class="centered">{status.unlocked ? "Unlocked" : "Locked"}</div>;
}
