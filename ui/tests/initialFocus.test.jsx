// The first field of a form gets the focus as the form appears, not a frame later: a late focus
// took the caret from a field the person had already begun typing in, and the rest of the text
// went into the first field (an item's notes into its name).
import { screen } from "@testing-library/preact";
import { render } from "preact";
import { afterEach, expect, it } from "vitest";
import { ItemEditor } from "../src/item/ItemEditor.jsx";
import { ScreenContext } from "../src/main/screenContext.js";
import { NO_SELECTION } from "../src/main/selection.js";
import { Sidebar } from "../src/main/Sidebar.jsx";
import { SignIn } from "../src/signin/SignIn.jsx";

const TEAM = { id: "11111111-0000-4000-8000-000000000001", name: "Team", role: "owner" };
const LOCKED = { unlocked: false, online: false, is_admin: false, server: null, email: null, name: null };
const PROFILE = { ...LOCKED, server: "https://vault.example", email: "ann@example.com", name: "Ann" };
const ONLINE = { ...PROFILE, unlocked: true, online: true };
const none = () => {};
const handlers = (...names) => Object.fromEntries(names.map((name) => [name, none]));
const editorProps = {
  vaults: [TEAM],
  vaultId: TEAM.id,
  detail: null,
  ...handlers("onSaved", "onConflict", "onCancel"),
};
const sidebarScreen = {
  status: ONLINE,
  notify: none,
  lists: { vaults: [], items: [], reload: none },
  selection: NO_SELECTION,
  dispatch: none,
  account: { info: null, syncing: false, ...handlers("sync", "lock") },
  dialogs: handlers("openVault", "invite"),
};

let container = null;
let outside = null;
afterEach(() => {
  render(null, container);
  container.remove();
  outside?.remove();
  outside = null;
});

// Mounted outside act(), as the page mounts it: effects wait for the next frame.
function mount(vnode) {
  container = document.createElement("div");
  document.body.append(container);
  render(vnode, container);
}

// Re-renders run as microtasks; effects after the next animation frame, or after 100 ms.
async function rerendered() {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}
const nextFrame = () => new Promise((resolve) => setTimeout(resolve, 150));

function outsideField() {
  outside = document.createElement("input");
  outside.setAttribute("aria-label", "Search items");
  document.body.append(outside);
  return outside;
}

const field = (label) => () => screen.getByLabelText(label, { selector: "input, textarea" });

const cases = [
  {
    what: "the item editor",
    open: () => mount(<ItemEditor {...editorProps} />),
    first: field("Name"),
    other: field("Notes"),
  },
  {
    what: "the sign-in screen without a profile",
    open: () => mount(<SignIn status={LOCKED} onUnlocked={none} />),
    first: field("Email"),
    other: field("Server"),
  },
  {
    what: "the sign-in screen with a profile",
    open: () => mount(<SignIn status={PROFILE} onUnlocked={none} />),
    first: field("Master password"),
    other: field("Server"),
  },
  {
    what: "the new vault field",
    open: async () => {
      mount(
        <ScreenContext.Provider value={sidebarScreen}>
          <Sidebar />
        </ScreenContext.Provider>,
      );
      screen.getByRole("button", { name: "+ New vault" }).click();
      await rerendered();
    },
    first: field("Vault name"),
    other: outsideField,
  },
];

for (const c of cases) {
  it(`${c.what}: the first field is focused at once and takes no focus back later`, async () => {
    await c.open();
    expect(document.activeElement).toBe(c.first());
    const other = c.other();
    other.focus();
    await nextFrame();
    expect(document.activeElement).toBe(other);
  });
}
