import { beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { FALLBACK_SERVER, SignIn } from "../src/signin/SignIn.jsx";
import { fakeHost } from "./fakeHost.js";

const host = fakeHost();
beforeEach(() => host.reset());

const LOCKED_NO_PROFILE = { unlocked: false, online: false, is_admin: false, server: null, email: null, name: null };
const LOCKED_PROFILE = { ...LOCKED_NO_PROFILE, server: "https://vault.example", email: "ann@example.com", name: "Ann" };

const field = (caption) => screen.getByLabelText(caption);
const type = (caption, value) => fireEvent.input(field(caption), { target: { value } });
const submit = () => fireEvent.submit(screen.getByRole("button", { name: /Unlock|Create account|Working/ }).form);

function renderSignIn(status = LOCKED_NO_PROFILE) {
  const onUnlocked = vi.fn();
  render(<SignIn status={status} onUnlocked={onUnlocked} />);
  return onUnlocked;
}

function fillCreate({ password = "0123456789", repeat = password, invite = "" } = {}) {
  fireEvent.click(screen.getByRole("button", { name: "Create an account" }));
  type("Email", "ann@example.com");
  type("Your name", "Ann");
  type("Master password", password);
  type("Repeat master password", repeat);
  type("Invite code", invite);
}

describe("sign-in screen start", () => {
  it("without a profile: fallback server, empty email with the focus", () => {
    renderSignIn();
    expect(field("Server").value).toBe(FALLBACK_SERVER);
    expect(field("Email").value).toBe("");
    expect(document.activeElement).toBe(field("Email"));
    expect(screen.getByText("Unlock your vault")).toBeTruthy();
  });

  it("with a profile: server and email filled in, master password has the focus", () => {
    renderSignIn(LOCKED_PROFILE);
    expect(field("Server").value).toBe("https://vault.example");
    expect(field("Email").value).toBe("ann@example.com");
    expect(document.activeElement).toBe(field("Master password"));
  });
});

describe("create mode checks", () => {
  it.each([
    ["9 characters and a different repeat: only the length error", "012345678", "x", "Use at least 10 characters for the master password."],
    ["10 characters and a different repeat", "0123456789", "012345678x", "The passwords do not match."],
    ["five astral characters are 10 UTF-16 units, enough", "😀😀😀😀😀", "x", "The passwords do not match."],
  ])("%s", async (_, password, repeat, expected) => {
    renderSignIn();
    fillCreate({ password, repeat });
    submit();
    expect((await screen.findByText(expected)).className).toBe("error");
    expect(host.calls).toEqual([]);
  });
});

describe("submitting", () => {
  it("unlock sends the values as typed, a 1-character password included", async () => {
    host.answer("login", { ...LOCKED_PROFILE, unlocked: true, online: true });
    const onUnlocked = renderSignIn();
    type("Server", " http://h:1/ ");
    type("Email", "Ann@Example.com");
    type("Master password", "x");
    submit();
    await waitFor(() => expect(onUnlocked).toHaveBeenCalledWith({ ...LOCKED_PROFILE, unlocked: true, online: true }));
    expect(host.calls).toEqual([["login", { server: " http://h:1/ ", email: "Ann@Example.com", password: "x" }]]);
  });

  it.each([
    ["an empty invite code is sent as null", "", null],
    ["a typed invite code is sent as typed", " abc ", " abc "],
  ])("%s", async (_, invite, sent) => {
    host.answer("register", null);
    host.answer("login", { ...LOCKED_PROFILE, unlocked: true });
    const onUnlocked = renderSignIn();
    fillCreate({ invite });
    submit();
    await waitFor(() => expect(onUnlocked).toHaveBeenCalled());
    expect(host.calls.map(([name]) => name)).toEqual(["register", "login"]);
    expect(host.calls[0][1]).toEqual({
      server: FALLBACK_SERVER,
      email: "ann@example.com",
      name: "Ann",
      password: "0123456789",
      invite: sent,
    });
  });

  it("register succeeds and login fails: the error shows, create mode and values stay", async () => {
    host.answer("register", null);
    host.fail("login", "network error: connection refused");
    const onUnlocked = renderSignIn();
    fillCreate();
    submit();
    expect(await screen.findByText("network error: connection refused")).toBeTruthy();
    expect(screen.getByText("Create your account")).toBeTruthy();
    expect(field("Your name").value).toBe("Ann");
    expect(screen.getByRole("button", { name: "Create account" }).disabled).toBe(false);
    expect(onUnlocked).not.toHaveBeenCalled();
  });

  it("one submit at a time: the button reads Working… and Enter sends nothing more", async () => {
    let answer;
    host.answer("login", () => new Promise((resolve) => (answer = resolve)));
    const onUnlocked = renderSignIn(LOCKED_PROFILE);
    type("Master password", "pw");
    submit();
    const button = await screen.findByRole("button", { name: "Working…" });
    expect(button.disabled).toBe(true);
    submit();
    expect(host.callsOf("login")).toHaveLength(1);
    answer({ ...LOCKED_PROFILE, unlocked: true });
    await waitFor(() => expect(onUnlocked).toHaveBeenCalledTimes(1));
  });
});

it("switching the mode twice keeps every typed value and clears the error", async () => {
  renderSignIn();
  fillCreate({ password: "short", repeat: "other", invite: "inv" });
  submit();
  await screen.findByText("Use at least 10 characters for the master password.");
  fireEvent.click(screen.getByRole("button", { name: "I already have an account" }));
  expect(screen.queryByText("Use at least 10 characters for the master password.")).toBeNull();
  expect(screen.queryByLabelText("Your name")).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Create an account" }));
  expect(field("Your name").value).toBe("Ann");
  expect(field("Repeat master password").value).toBe("other");
  expect(field("Invite code").value).toBe("inv");
  expect(screen.getByText(/The master password never leaves this device/)).toBeTruthy();
});
