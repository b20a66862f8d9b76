import { act, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost } from "./fakeHost.js";
import { loadPlatformName } from "../src/shared/platform.js";
import { ItemView } from "../src/item/ItemView.jsx";
import { deferred } from "./deferred.js";
import { CONFLICT_TEXT } from "./fixtures.js";

const host = fakeHost();
const VAULT = "7d3f1a0e-0000-4000-8000-000000000001";
const ITEM = "7d3f1a0e-0000-4000-8000-000000000002";

const login = {
  name: "Mail",
  notes: "first line\nsecond line",
  tags: ["work", "mail"],
  type: "login",
  username: "ann",
  password: "hunter22",
  urls: ["https://mail.example"],
};

function detail(item, id = ITEM) {
  return { id, vault_id: VAULT, revision: 1, item };
}

async function usePlatform(name) {
  host.answer("platform", name);
  await loadPlatformName();
}

function view(props = {}) {
  const notify = vi.fn();
  const handlers = { onAutotyped: vi.fn(), onEdit: vi.fn(), onDeleted: vi.fn() };
  const all = {
    vaultId: VAULT,
    itemId: ITEM,
    vaultName: "Team",
    generation: 0,
    canEdit: true,
    clearSeconds: 30,
    notify,
    ...handlers,
    ...props,
  };
  const result = render(<ItemView {...all} />);
  return { ...result, notify, ...handlers, props: all };
}


beforeEach(async () => {
  host.reset();
  await usePlatform("linux");
});

describe("item view reading", () => {
  it("shows the item's rows, notes and tags", async () => {
    host.answer("get_item", detail(login));
    view();
    expect(await screen.findByRole("heading", { name: "Mail" })).toBeTruthy();
    expect(screen.getByText("Team")).toBeTruthy();
    expect(screen.getByText("ann")).toBeTruthy();
    expect(screen.getByText("https://mail.example")).toBeTruthy();
    expect(screen.getByText("Notes")).toBeTruthy();
    expect(document.querySelector(".notes").textContent).toBe("first line\nsecond line");
    expect([...document.querySelectorAll(".chip")].map((t) => t.textContent)).toEqual(["work", "mail"]);
    expect(host.callsOf("get_item")).toEqual([{ vaultId: VAULT, itemId: ITEM }]);
  });

  it("shows member texts as text, never as markup", async () => {
    const markup = "<img src=x onerror=alert(1)>";
    host.answer("get_item", detail({ ...login, name: markup, notes: markup, urls: [markup], tags: [markup] }));
    const { container } = view({ vaultName: markup });
    await screen.findByRole("heading", { name: markup });
    expect(container.querySelector("img")).toBeNull();
    expect(screen.getAllByText(markup)).toHaveLength(5);
  });

  it("shows no field box for a note without fields", async () => {
    host.answer("get_item", detail({ name: "Plain", type: "note" }));
    const { container } = view();
    await screen.findByRole("heading", { name: "Plain" });
    expect(container.querySelector(".field-box")).toBeNull();
    expect(screen.queryByText("Notes")).toBeNull();
  });

  it("shows a failed read in place of the item, and keeps it", async () => {
    host.fail("get_item", "decryption failed");
    const { rerender, props } = view();
    expect(await screen.findByText("decryption failed")).toBeTruthy();
    host.answer("get_item", detail(login));
    rerender(<ItemView {...props} generation={1} />);
    await act(async () => {});
    expect(host.callsOf("get_item")).toHaveLength(2);
    expect(screen.getByText("decryption failed")).toBeTruthy();
    expect(screen.queryByRole("heading")).toBeNull();
  });

  it("drops the answer of a read it no longer waits for", async () => {
    const reads = [];
    host.answer("get_item", () => {
      const d = deferred();
      reads.push(d);
      return d.promise;
    });
    const { rerender, props } = view();
    rerender(<ItemView {...props} generation={1} />);
    expect(reads).toHaveLength(2);
    await act(async () => reads[1].resolve(detail({ ...login, name: "Newer" })));
    await act(async () => reads[0].resolve(detail({ ...login, name: "Older" })));
    expect(screen.getByRole("heading", { name: "Newer" })).toBeTruthy();
    expect(screen.queryByText("Older")).toBeNull();
  });

  it("drops a late failure too", async () => {
    const first = deferred();
    host.answer("get_item", () => first.promise);
    const { rerender, props } = view();
    host.answer("get_item", detail(login));
    rerender(<ItemView {...props} generation={1} />);
    await screen.findByRole("heading", { name: "Mail" });
    await act(async () => first.reject("not found"));
    expect(screen.queryByText("not found")).toBeNull();
    expect(screen.getByRole("heading", { name: "Mail" })).toBeTruthy();
  });
});

describe("item view rows", () => {
  it("masks a secret until Show, and a new view starts masked", async () => {
    host.answer("get_item", detail(login));
    const { unmount } = view();
    await screen.findByText("ann");
    expect(screen.getByText("••••••••••••")).toBeTruthy();
    expect(screen.queryByText("hunter22")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show" }));
    expect(screen.getByText("hunter22")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Hide" }));
    expect(screen.queryByText("hunter22")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show" }));
    unmount();
    view();
    await screen.findByText("ann");
    expect(screen.getByText("••••••••••••")).toBeTruthy();
  });

  it("masks a hidden custom field and shows a plain one", async () => {
    const fields = [
      { label: "PIN", value: "4711", hidden: true },
      { label: "Floor", value: "3", hidden: false },
    ];
    host.answer("get_item", detail({ name: "Door", type: "note", fields }));
    view();
    await screen.findByText("PIN");
    expect(screen.queryByText("4711")).toBeNull();
    expect(screen.getByText("3")).toBeTruthy();
  });
});

describe("item view copies", () => {
  async function copyRow(caption) {
    const row = (await screen.findByText(caption)).closest(".field-row");
    fireEvent.click(row.querySelector("button:last-child"));
    await act(async () => {});
  }

  it("copies through the back end and tells when the clipboard clears", async () => {
    host.answer("get_item", detail(login));
    host.answer("copy_text", null);
    const { notify } = view({ clearSeconds: 45 });
    await copyRow("Password");
    await copyRow("Username");
    expect(host.callsOf("copy_text")).toEqual([
      { text: "hunter22", secret: true },
      { text: "ann", secret: false },
    ]);
    expect(notify.mock.calls).toEqual([
      ["Password copied. The clipboard is cleared in 45 s."],
      ["Username copied"],
    ]);
  });

  it("shows a failed copy as an error", async () => {
    host.answer("get_item", detail(login));
    host.fail("copy_text", "The clipboard is in use by another program.");
    const { notify } = view();
    await copyRow("Password");
    expect(notify.mock.calls).toEqual([["The clipboard is in use by another program.", "error"]]);
  });

  it("claims no clearing for a copy through the browser's clipboard", async () => {
    await usePlatform("other");
    host.answer("get_item", detail(login));
    const writeText = vi.fn(() => Promise.resolve());
    vi.spyOn(navigator, "clipboard", "get").mockReturnValue({ writeText });
    const { notify } = view();
    await copyRow("Password");
    expect(writeText).toHaveBeenCalledWith("hunter22");
    expect(host.callsOf("copy_text")).toEqual([]);
    expect(notify.mock.calls).toEqual([["Password copied"]]);
    vi.restoreAllMocks();
  });
});

describe("item view actions", () => {
  const rdp = { name: "Jump", type: "rdp", host: "jump", port: 3389, username: "u", password: "p" };
  const cases = [
    { platform: "windows", item: login, shown: ["Auto-type"] },
    { platform: "linux", item: login, shown: ["Auto-type"] },
    { platform: "linux", item: rdp, shown: ["Connect"] },
    { platform: "other", item: login, shown: [] },
    { platform: "other", item: rdp, shown: [] },
    { platform: "macos", item: rdp, shown: [] },
    { platform: "windows", item: { name: "K", type: "api_key", key: "k" }, shown: [] },
  ];
  for (const c of cases) {
    it(`${c.item.type} on ${c.platform} offers ${c.shown.join(", ") || "no integration"}`, async () => {
      await usePlatform(c.platform);
      host.answer("get_item", detail(c.item));
      view();
      await screen.findByRole("heading", { name: c.item.name });
      const offered = ["Auto-type", "Connect"].filter((name) => screen.queryByRole("button", { name }));
      expect(offered).toEqual(c.shown);
    });
  }

  it("auto-types and reports success, or shows the failure", async () => {
    host.answer("get_item", detail(login));
    host.answer("autotype_item", null);
    const { onAutotyped, notify } = view();
    const button = await screen.findByRole("button", { name: "Auto-type" });
    expect(button.title).toBe("Type this login into the other window");
    fireEvent.click(button);
    await act(async () => {});
    expect(host.callsOf("autotype_item")).toEqual([{ vaultId: VAULT, itemId: ITEM }]);
    expect(onAutotyped).toHaveBeenCalledTimes(1);
    host.fail("autotype_item", "There is no other window to type into.");
    fireEvent.click(button);
    await act(async () => {});
    expect(onAutotyped).toHaveBeenCalledTimes(1);
    expect(notify.mock.calls).toEqual([["There is no other window to type into.", "error"]]);
  });

  it("connects, and shows a failure", async () => {
    host.answer("get_item", detail(rdp));
    host.fail("connect_rdp", "This item is not a Remote Desktop host.");
    const { notify } = view();
    fireEvent.click(await screen.findByRole("button", { name: "Connect" }));
    await act(async () => {});
    expect(host.callsOf("connect_rdp")).toEqual([{ vaultId: VAULT, itemId: ITEM }]);
    expect(notify.mock.calls).toEqual([["This item is not a Remote Desktop host.", "error"]]);
  });

  it("offers Edit and Delete only when it may edit", async () => {
    host.answer("get_item", detail(login));
    view({ canEdit: false });
    await screen.findByRole("heading", { name: "Mail" });
    expect(screen.queryByRole("button", { name: "Edit" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
  });

  it("hands the detail to Edit", async () => {
    const answer = detail(login);
    host.answer("get_item", answer);
    const { onEdit } = view();
    fireEvent.click(await screen.findByRole("button", { name: "Edit" }));
    expect(onEdit).toHaveBeenCalledWith(answer);
  });

  it("deletes once confirmed; a failure only shows its text", async () => {
    host.answer("get_item", detail(login));
    host.fail("delete_item", "not available while offline");
    const onConflict = vi.fn();
    const { onDeleted, notify } = view({ onConflict });
    fireEvent.click(await screen.findByRole("button", { name: "Delete" }));
    expect(host.callsOf("delete_item")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Really delete?" }));
    await act(async () => {});
    expect(notify.mock.calls).toEqual([["not available while offline", "error"]]);
    expect(onDeleted).not.toHaveBeenCalled();
    expect(onConflict).not.toHaveBeenCalled();
    expect(screen.getByRole("heading", { name: "Mail" })).toBeTruthy();

    host.answer("delete_item", null);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fireEvent.click(screen.getByRole("button", { name: "Really delete?" }));
    await act(async () => {});
    expect(host.callsOf("delete_item")).toHaveLength(2);
    expect(host.callsOf("delete_item")[1]).toEqual({ vaultId: VAULT, itemId: ITEM, baseRevision: 1 });
    expect(onDeleted).toHaveBeenCalledTimes(1);
  });

  it("deletes on the revision shown; a conflict reloads the lists", async () => {
    host.answer("get_item", { ...detail(login), revision: 7 });
    host.fail("delete_item", CONFLICT_TEXT);
    const onConflict = vi.fn();
    const { notify, onDeleted } = view({ onConflict });
    fireEvent.click(await screen.findByRole("button", { name: "Delete" }));
    fireEvent.click(screen.getByRole("button", { name: "Really delete?" }));
    await act(async () => {});
    expect(host.callsOf("delete_item")).toEqual([{ vaultId: VAULT, itemId: ITEM, baseRevision: 7 }]);
    expect(notify.mock.calls).toEqual([[CONFLICT_TEXT, "error"]]);
    expect(onConflict).toHaveBeenCalledTimes(1);
    expect(onDeleted).not.toHaveBeenCalled();
  });
});

describe("one-time code row", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const withCode = { ...login, totp: { secret: "AAAA", algorithm: "SHA1", digits: 6, period: 30 } };

  it("ticks once a second, groups the digits and marks the last seconds", async () => {
    host.answer("get_item", detail(withCode));
    let remaining = 7;
    host.answer("totp", () => ({ code: "0123456", remaining: remaining-- }));
    view();
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.getByText("0123 456")).toBeTruthy();
    const seconds = () => document.querySelector(".totp-seconds");
    expect(seconds().textContent).toBe("7s");
    await vi.advanceTimersByTimeAsync(1000);
    expect(seconds().textContent).toBe("6s");
    expect(seconds().classList.contains("urgent")).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(seconds().textContent).toBe("5s");
    expect(seconds().classList.contains("urgent")).toBe(true);
    expect(host.callsOf("totp")).toHaveLength(3);
    expect(host.callsOf("totp")[0]).toEqual({ vaultId: VAULT, itemId: ITEM });
  });

  it("sends no second ask while the first is unanswered", async () => {
    host.answer("get_item", detail(withCode));
    const asks = [];
    host.answer("totp", () => {
      const d = deferred();
      asks.push(d);
      return d.promise;
    });
    view();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(asks).toHaveLength(1);
    asks[0].resolve({ code: "123456", remaining: 20 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(asks).toHaveLength(2);
    expect(screen.getByText("123 456")).toBeTruthy();
  });

  it("hides while asks fail and copies the code as a secret", async () => {
    host.answer("get_item", detail(withCode));
    host.answer("copy_text", null);
    host.fail("totp", "the vault is locked");
    const { notify } = view();
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.queryByText("One-time code")).toBeNull();
    host.answer("totp", { code: "654321", remaining: 12 });
    await vi.advanceTimersByTimeAsync(1000);
    fireEvent.click(screen.getByText("One-time code").closest(".field-row").querySelector("button"));
    await vi.advanceTimersByTimeAsync(0);
    expect(host.callsOf("copy_text")).toEqual([{ text: "654321", secret: true }]);
    expect(notify.mock.calls).toEqual([["Code copied. The clipboard is cleared in 30 s."]]);
  });

  it("stops asking when the view goes", async () => {
    host.answer("get_item", detail(withCode));
    host.answer("totp", { code: "123456", remaining: 20 });
    const { unmount } = view();
    await vi.advanceTimersByTimeAsync(1000);
    const asked = host.callsOf("totp").length;
    unmount();
    await vi.advanceTimersByTimeAsync(5000);
    expect(host.callsOf("totp")).toHaveLength(asked);
  });
});
