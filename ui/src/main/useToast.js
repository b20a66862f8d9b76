import { useCallback, useEffect, useRef, useState } from "preact/hooks";

export const INFO_TOAST_MS = 3000;

/** The message line: notify replaces it; info toasts go after 3 s, error toasts when clicked. */
export function useToast() {
  const [toast, setToast] = useState(null);
  const timer = useRef(null);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const notify = useCallback((text, kind) => {
    stopTimer();
    const shown = { text, kind: kind === "error" ? "error" : "info" };
    setToast(shown);
    if (shown.kind === "info") {
      timer.current = setTimeout(() => {
        timer.current = null;
        setToast(null);
      }, INFO_TOAST_MS);
    }
  }, []);

  const dismiss = useCallback(() => {
    stopTimer();
    setToast(null);
  }, []);

  useEffect(() => stopTimer, []);
  return { toast, notify, dismiss };
}
