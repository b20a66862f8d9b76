import { useEffect, useRef } from "preact/hooks";

/**
 * Gives open layers (editor, selected item, drawer) a history entry, so the browser's back
 * navigation closes them. onBack closes every layer.
 */
export function useLayerHistory(layerOpen, onBack) {
  const pushed = useRef(false);
  const latestBack = useRef(onBack);
  latestBack.current = onBack;

  useEffect(() => {
    const popped = () => {
      pushed.current = false;
      latestBack.current();
    };
    window.addEventListener("popstate", popped);
    return () => window.removeEventListener("popstate", popped);
  }, []);

  useEffect(() => {
    if (layerOpen && !pushed.current) {
      history.pushState({ layer: true }, "");
      pushed.current = true;
    } else if (!layerOpen && pushed.current) {
      pushed.current = false;
      history.back();
    }
  }, [layerOpen]);
}
