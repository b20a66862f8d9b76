import { render } from "preact";
import "./styles/index.css";
import { loadPlatformName } from "./shared/platform.js";
import { Root } from "./Root.jsx";

async function start() {
  if (import.meta.env.DEV) await import("preact/debug");
  await loadPlatformName();
  render(<Root />, document.getElementById("root"));
}

start();
