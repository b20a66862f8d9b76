import { beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { importedText, VaultDialog } from "../src/main/VaultDialog.jsx";
import { fakeHost } from "./fakeHost.js";

const host = fakeHost();
const MEMBERS = [
  { user_id: "u-ann", email: "ann@example.com", name: "Ann", role: "owner" },
  { user_id: "u-bob", email: "bob@example.com", name: "Bob", role: "editor" },
];

beforeEach(() => {
  host.reset();
  host.answer("list_members", MEMBERS);
});

function open({ role = "owner", online = true, readable } = {}) {
  const props = {
    vault: { id: "v1", name: "Team", role, ...(readable === undefined ? {} : { readable }) },
    online,
    myEmail: "ann@example.com",
    notify: vi.fn(),
    onClose: vi.fn(),
    onChanged: vi.fn(),
    onVaultDeleted: vi.fn(),
  };
  render(<VaultDialog {...props} />);
  return props;
}

const dialog = () => within(screen.getByRole("dialog", { name: "Team" }));
const has = (name) => dialog().queryByRole("button", { name }) !== null;

describe("what the dialog offers", () => {
  it.each([
    ["owner", true, { remove: true, share: true, rotate: true, import: true, del: true }],
    ["admin", true, { remove: true, share: true, rotate: true, import: true, del: false }],
    ["editor", true, { remove: false, share: false, rotate: false, import: true, del: false }],
    ["reader", true, { remove: false, share: false, rotate: false, import: false, del: false }],
    ["owner", false, { remove: false, share: false, rotate: false, import: false, del: false }],
  ])("role %s, online %s", async (role, online, offers) => {
    open({ role, online });
    await dialog().findByText("bob@example.com");
    expect(dialog().getByText(`Your role: ${role}`)).toBeTruthy();
    expect(has("Remove")).toBe(offers.remove);
    expect(has("Share")).toBe(offers.share);
    expect(dialog().queryByText(/Sharing with someone who already has access/) !== null).toBe(offers.share);
    expect(has("Rotate key")).toBe(offers.rotate);
    expect(has("Import…")).toBe(offers.import);
    expect(has("Delete vault")).toBe(offers.del);
    expect(has("Done")).toBe(true);
  });

  it("a vault whose key does not open offers no change, whatever the role", async () => {
    for (const role of ["owner", "admin", "editor"]) {
      open({ role, readable: false });
      await dialog().findByText("bob@example.com");
      expect(dialog().getByText(/key does not open for your account/)).toBeTruthy();
      for (const name of ["Remove", "Share", "Rotate key", "Import…", "Delete vault"]) {
        expect(has(name)).toBe(false);
      }
      expect(has("Done")).toBe(true);
      cleanup();
    }
    open({ readable: true });
    await dialog().findByText("bob@example.com");
    expect(dialog().queryByText(/key does not open/)).toBeNull();
    expect(has("Delete vault")).toBe(true);
  });

  it("the member's own row has no Remove button", async () => {
    open();
    const ownRow = (await dialog().findByText("ann@example.com")).closest("tr");
    const otherRow = dialog().getByText("bob@example.com").closest("tr");
    expect(within(ownRow).queryByRole("button")).toBeNull();
    expect(within(otherRow).getByRole("button", { name: "Remove" })).toBeTruthy();
  });

  it("a failed member list shows its text in the error line", async () => {
    host.fail("list_members", "you do not have permission to do that");
    open();
    expect((await dialog().findByText("you do not have permission to do that")).className).toBe("error");
  });

  it("Done and a click on the overlay close it; a click inside does not", async () => {
    const props = open();
    fireEvent.click(screen.getByRole("dialog"));
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector(".overlay"));
    fireEvent.click(dialog().getByRole("button", { name: "Done" }));
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });
});

describe("actions", () => {
  const share = (email, role) => {
    fireEvent.input(dialog().getByPlaceholderText("Colleague's email"), { target: { value: email } });
    fireEvent.change(dialog().getByRole("combobox", { name: "Role" }), { target: { value: role } });
    fireEvent.submit(dialog().getByRole("button", { name: "Share" }).form);
  };

  it("share sends the e-mail field unchanged and the role, toasts, reloads members and lists", async () => {
    host.answer("share_vault", null);
    const props = open();
    await dialog().findByText("bob@example.com");
    expect(dialog().getByRole("combobox", { name: "Role" }).value).toBe("editor");
    share("Cy@Example.com", "admin");
    await waitFor(() => expect(props.onChanged).toHaveBeenCalledTimes(1));
    expect(host.callsOf("share_vault")).toEqual([{ vaultId: "v1", email: "Cy@Example.com", role: "admin" }]);
    expect(props.notify).toHaveBeenCalledWith("Shared with Cy@Example.com");
    expect(host.callsOf("list_members")).toHaveLength(2);
    expect(dialog().getByPlaceholderText("Colleague's email").value).toBe("");
  });

  it("a failed share shows the error in the dialog and still empties the e-mail field", async () => {
    host.fail("share_vault", "not found");
    const props = open();
    share("nobody@example.com", "reader");
    expect((await dialog().findByText("not found")).className).toBe("error");
    expect(dialog().getByPlaceholderText("Colleague's email").value).toBe("");
    expect(props.onChanged).not.toHaveBeenCalled();
    expect(props.notify).not.toHaveBeenCalled();
  });

  it("remove asks twice, then removes by user id with the member's name in the toast", async () => {
    host.answer("remove_member", null);
    const props = open();
    const remove = await dialog().findByRole("button", { name: "Remove" });
    fireEvent.click(remove);
    expect(host.callsOf("remove_member")).toHaveLength(0);
    fireEvent.click(dialog().getByRole("button", { name: "Remove and rotate key?" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Bob removed and the vault key replaced"));
    expect(host.callsOf("remove_member")).toEqual([{ vaultId: "v1", userId: "u-bob" }]);
  });

  it("buttons are disabled while an action runs and the error clears when the next starts", async () => {
    let finish;
    host.answer("rotate_key", () => new Promise((_, reject) => (finish = reject)));
    const props = open();
    fireEvent.click(dialog().getByRole("button", { name: "Rotate key" }));
    await waitFor(() => expect(dialog().getByRole("button", { name: "Share" }).disabled).toBe(true));
    expect(dialog().getByRole("button", { name: "Rotate key" }).disabled).toBe(true);
    expect(dialog().getByRole("button", { name: "Import…" }).disabled).toBe(true);
    finish("network error: reset");
    expect(await dialog().findByText("network error: reset")).toBeTruthy();
    host.answer("rotate_key", null);
    fireEvent.click(dialog().getByRole("button", { name: "Rotate key" }));
    await waitFor(() => expect(props.notify).toHaveBeenCalledWith("Vault key replaced"));
    expect(dialog().queryByText("network error: reset")).toBeNull();
  });

  it("import sends the file's whole text, reports and clears the picker", async () => {
    host.answer("import_items", { imported: 3, skipped: ["a", "b"] });
    const props = open();
    const picker = document.querySelector('input[type="file"]');
    expect(picker.accept).toBe(".json,application/json");
    const file = new File(['[{"name":"x"}]'], "export.json", { type: "application/json" });
    Object.defineProperty(picker, "files", { configurable: true, value: [file] });
    fireEvent.change(picker);
    await waitFor(() => expect(props.onChanged).toHaveBeenCalledTimes(1));
    expect(host.callsOf("import_items")).toEqual([{ vaultId: "v1", json: '[{"name":"x"}]' }]);
    expect(props.notify).toHaveBeenCalledWith(
      "Imported 3 items, 2 already there. Delete export.json: it holds passwords in plain text.",
    );
    expect(picker.value).toBe("");
  });

  it("a refused import shows its error in the dialog", async () => {
    host.fail("import_items", "bad import file: expected a list of items");
    const props = open();
    const picker = document.querySelector('input[type="file"]');
    Object.defineProperty(picker, "files", { configurable: true, value: [new File(["{}"], "x.json")] });
    fireEvent.change(picker);
    expect(await dialog().findByText("bad import file: expected a list of items")).toBeTruthy();
    expect(props.onChanged).not.toHaveBeenCalled();
  });

  it("delete vault, confirmed, toasts and hands over; a failure goes to the error line", async () => {
    host.fail("delete_vault", "you do not have permission to do that");
    const props = open();
    fireEvent.click(dialog().getByRole("button", { name: "Delete vault" }));
    fireEvent.click(dialog().getByRole("button", { name: "Delete vault and all its items?" }));
    expect(await dialog().findByText("you do not have permission to do that")).toBeTruthy();
    host.answer("delete_vault", null);
    fireEvent.click(dialog().getByRole("button", { name: "Delete vault" }));
    fireEvent.click(dialog().getByRole("button", { name: "Delete vault and all its items?" }));
    await waitFor(() => expect(props.onVaultDeleted).toHaveBeenCalledTimes(1));
    expect(props.notify).toHaveBeenCalledWith("Vault deleted");
    expect(host.callsOf("delete_vault")).toEqual([{ vaultId: "v1" }, { vaultId: "v1" }]);
  });
});

it.each([
  [{ imported: 3, skipped: ["a", "b"] }, "Imported 3 items, 2 already there. Delete f.json: it holds passwords in plain text."],
  [{ imported: 5, skipped: [] }, "Imported 5 items. Delete f.json: it holds passwords in plain text."],
])("import report %#", (report, expected) => {
  expect(importedText(report, "f.json")).toBe(expected);
});
