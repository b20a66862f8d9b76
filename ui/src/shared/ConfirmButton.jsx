import { useEffect, useRef, useState } from "preact/hooks";

export const CONFIRM_WINDOW_MS = 4000;

/** A danger button that asks for a second click within 4 s before it runs onConfirm. */
export function ConfirmButton({ label, confirmLabel, onConfirm, disabled }) {
  const [armed, setArmed] = useState(false);
  // The ref sees a second click that comes before the re-render.
  const armedNow = useRef(false);
  const timer = useRef(null);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const arm = (value) => {
    armedNow.current = value;
    setArmed(value);
  };
  useEffect(() => stopTimer, []);

  const click = () => {
    if (disabled) return;
    stopTimer();
    if (armedNow.current) {
      arm(false);
      onConfirm();
      return;
    }
    arm(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      arm(false);
    }, CONFIRM_WINDOW_MS);
  };

  return (
    <button
      type="button"
      class={armed ? "danger armed" : "danger"}
      disabled={disabled}
      onClick={click}
    >
      {armed ? confirmLabel : label}
    </button>
  );
}
