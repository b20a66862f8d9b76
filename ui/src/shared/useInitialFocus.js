import { useLayoutEffect } from "preact/hooks";

/**
 * Focuses the field in `ref` as its form appears. A layout effect runs in the same task as the
 * insertion; a plain effect waits for the next frame, and on a busy page that can come after the
 * person has begun typing in another field, whose remaining text would then land in this one.
 */
export function useInitialFocus(ref) {
  useLayoutEffect(() => ref.current?.focus(), []);
}
