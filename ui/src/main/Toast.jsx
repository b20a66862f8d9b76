/** The message line at the bottom centre; a click removes it. */
export function Toast({ toast, onDismiss }) {
  if (toast === null) return null;
  return (
    <div class={`toast ${toast.kind}`} role="status" onClick={onDismiss}>
      {toast.text}
    </div>
  );
}
