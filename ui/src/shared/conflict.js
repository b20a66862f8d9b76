// How the page knows a write that the back end refused because the item or vault was changed by
// someone else: by these words in the error text. A back-end test reads this line and checks
// that its conflict text contains them.
export const CONFLICT_WORDS = "changed elsewhere";

/** Whether a failed write was refused as a conflict; the back end has then loaded the latest. */
export function isConflict(text) {
  return text.includes(CONFLICT_WORDS);
}
