import { cleanup } from "@testing-library/preact";
import { afterEach } from "vitest";
import { installFakeHost } from "./fakeHost.js";

// The page reads the host once when its modules load, so the fake is in place before any import.
installFakeHost();

afterEach(() => {
  cleanup();
});
