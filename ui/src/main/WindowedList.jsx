import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

const OVERSCAN_ROWS = 8;
const FALLBACK_ROW_PX = 52;
const FALLBACK_VIEW_PX = 1000;

/**
 * A scrolling list that creates elements only for the rows in view (and a few around them), so
 * ten thousand entries cost what thirty do. Rows share one height, read from a rendered row.
 */
export function WindowedList({ class: className, label, rows, rowKey, renderRow }) {
  const box = useRef(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [rowHeight, setRowHeight] = useState(FALLBACK_ROW_PX);

  useEffect(() => {
    const node = box.current;
    const measure = () => setView({ top: node.scrollTop, height: node.clientHeight });
    measure();
    node.addEventListener("scroll", measure, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(node);
    return () => {
      node.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, []);

  // A shorter list moves the scroll position without always telling: read it after each render.
  useLayoutEffect(() => {
    const node = box.current;
    if (node.scrollTop !== view.top) setView({ top: node.scrollTop, height: node.clientHeight });
    const measured = node.querySelector("li")?.offsetHeight ?? 0;
    if (measured > 0 && measured !== rowHeight) setRowHeight(measured);
  });

  const total = rows.length;
  const viewHeight = view.height || FALLBACK_VIEW_PX;
  const top = Math.min(view.top, Math.max(0, total * rowHeight - viewHeight));
  const start = Math.max(0, Math.floor(top / rowHeight) - OVERSCAN_ROWS);
  const end = Math.min(total, Math.ceil((top + viewHeight) / rowHeight) + OVERSCAN_ROWS);

  const shown = [];
  for (let i = start; i < end; i++) {
    shown.push(
      <li key={rowKey(rows[i])} style={{ top: `${i * rowHeight}px` }}>
        {renderRow(rows[i])}
      </li>,
    );
  }
  return (
    <div class={className} ref={box}>
      <ul aria-label={label} style={{ height: `${total * rowHeight}px` }}>
        {shown}
      </ul>
    </div>
  );
}
