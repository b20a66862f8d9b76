// Props that the stand-ins for the item view and item editor were rendered with.
export const itemProps = { view: [], editor: [] };

export function resetItemProps() {
  itemProps.view.length = 0;
  itemProps.editor.length = 0;
}

export const lastView = () => itemProps.view[itemProps.view.length - 1];
export const lastEditor = () => itemProps.editor[itemProps.editor.length - 1];
