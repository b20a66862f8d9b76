import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { Root } from "../src/Root.jsx";
import { fakeHost } from "./fakeHost.js";
import { backEnd, ONLINE } from "./fixtures.js";

const host = fakeHost();
const LOCKED = { unlocked: false, online: false, is_admin: false, server: "http://s", email: "ann@example.com", name: "Ann" };

beforeEach(() => host.reset());

describe("root view", () => {
  it("shows Loading… until status answers, then the sign-in screen", async () => {
    let answer;
    host.answer("status", () => new Promise((resolve) => (answer = resolve)));
    render(<Root />);
    expect(screen.getByText("Loading…")).toBeTruthy();
    answer(LOCKED);
    expect(await screen.findByRole("button", { name: "Unlock" })).toBeTruthy();
  });

  it("a failed first ask shows its text and stays; a later locked event asks again", async () => {
    host.fail("status", "store error: disk full");
    render(<Root />);
    expect(await screen.findByText("store error: disk full")).toBeTruthy();
    expect(host.callsOf("status")).toHaveLength(1);
    host.answer("status", LOCKED);
    await waitFor(() => expect(host.listenerCount("locked")).toBe(1));
    act(() => host.emit("locked", null));
    expect(await screen.findByRole("button", { name: "Unlock" })).toBeTruthy();
  });

  it("a locked event while signing in asks status again and keeps what was typed", async () => {
    host.answer("status", LOCKED);
    render(<Root />);
    const password = await screen.findByLabelText("Master password");
    fireEvent.input(password, { target: { value: "typed" } });
    await waitFor(() => expect(host.listenerCount("locked")).toBe(1));
    act(() => host.emit("locked", null));
    await waitFor(() => expect(host.callsOf("status")).toHaveLength(2));
    expect(screen.getByLabelText("Master password").value).toBe("typed");
  });

  it("login hands over the unlocked status without another ask; the main screen's lock asks again", async () => {
    backEnd();
    host.answer("status", LOCKED);
    host.answer("login", ONLINE);
    render(<Root />);
    fireEvent.input(await screen.findByLabelText("Master password"), { target: { value: "pw" } });
    fireEvent.submit(screen.getByRole("button", { name: "Unlock" }).form);
    const lock = await screen.findByRole("button", { name: "Lock" });
    expect(host.callsOf("status")).toHaveLength(1);
    fireEvent.click(lock);
    expect(await screen.findByRole("button", { name: "Unlock" })).toBeTruthy();
    expect(host.callsOf("lock")).toHaveLength(1);
    expect(host.callsOf("status")).toHaveLength(2);
  });

  it("a failed ask while a screen shows leaves it unchanged", async () => {
    backEnd();
    host.answer("status", ONLINE);
    render(<Root />);
    await screen.findByRole("button", { name: "Lock" });
    host.fail("status", "boom");
    host.fail("lock", "already locked");
    fireEvent.click(screen.getByRole("button", { name: "Lock" }));
    await waitFor(() => expect(host.callsOf("status")).toHaveLength(2));
    expect(screen.getByRole("button", { name: "Lock" })).toBeTruthy();
    expect(screen.queryByText("boom")).toBeNull();
  });
});

describe("page start", () => {
  it("creates the root view only after platform has answered", async () => {
    document.body.innerHTML = '<div id="root"></div>';
    let answer;
    host.answer("platform", () => new Promise((resolve) => (answer = resolve)));
    host.answer("status", LOCKED);
    vi.resetModules();
    await import("../src/main.jsx");
    await waitFor(() => expect(host.callsOf("platform")).toHaveLength(1));
    expect(document.getElementById("root").innerHTML).toBe("");
    expect(host.callsOf("status")).toHaveLength(0);
    answer("linux");
    await waitFor(() => expect(document.getElementById("root").textContent).toContain("Unlock your vault"));
    const { platformName } = await import("../src/shared/platform.js");
    expect(platformName()).toBe("linux");
  });

  it("a failed platform call leaves other and still starts", async () => {
    document.body.innerHTML = '<div id="root"></div>';
    host.fail("platform", "Command platform not found");
    host.answer("status", LOCKED);
    vi.resetModules();
    await import("../src/main.jsx");
    await waitFor(() => expect(document.getElementById("root").textContent).toContain("Unlock your vault"));
    const { platformName, hasIntegrations } = await import("../src/shared/platform.js");
    expect(platformName()).toBe("other");
    expect(hasIntegrations()).toBe(false);
  });
});
