// Stand-ins for the item view and editor that record their props (see itemProbe.js).
import { itemProps } from "./itemProbe.js";

export function ItemView(props) {
  itemProps.view.push(props);
  return <div>item view {props.itemId}</div>;
}

export function ItemEditor(props) {
  itemProps.editor.push(props);
  return <div>item editor</div>;
}
