/** A centred dialog on a dimmed overlay; a click on the overlay outside it closes it. */
export function Dialog({ label, wide, onClose, children }) {
  const outside = (event) => {
    if (event.target === event.currentTarget) onClose();
  };
  return (
    <div class="overlay" onClick={outside}>
      <div class={wide ? "card dialog wide" : "card dialog"} role="dialog" aria-label={label}>
        {children}
      </div>
    </div>
  );
}
