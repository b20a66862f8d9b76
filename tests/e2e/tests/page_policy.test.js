// The page runs under the program's content-security policy: it reaches no server itself and
// runs no script that it did not ship.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Browser } from "../harness/browser.js";
import { DevServer } from "../harness/devserver.js";
import { expect } from "../harness/expect.js";
import { PageHost } from "../harness/pagehost.js";

const server = new DevServer();
let browser;
let app;

before(async () => {
  await server.start();
  browser = await Browser.launch();
  app = await browser.open(new PageHost());
  await expect(app.page.getByText("Unlock your vault")).toBeVisible();
});

after(async () => {
  await app?.close();
  await app?.host.close();
  await browser?.close();
  await server.stop();
});

// What the policy refused while `act` ran in the page, and what `act` answered.
async function violations(act, arg) {
  const seen = await app.page.evaluateHandle(() => {
    const list = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      list.push(event.effectiveDirective),
    );
    return list;
  });
  const outcome = await app.page.evaluate(act, arg).catch((failure) => `failed: ${failure.message}`);
  await app.page.waitForTimeout(200); // violation events come in a later task
  return { seen: await seen.jsonValue(), outcome };
}

test("the page is served with the program's policy", async () => {
  const response = await app.page.reload();
  const policy = response.headers()["content-security-policy"];
  assert.equal(policy, browser.policy);
  assert.match(
    policy,
    /^default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src ipc: \S+; script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='$/,
  );
});

test("the policy refuses a connection to the server and markup that would run script", async () => {
  const fetched = await violations(
    (url) => fetch(url).then(() => "fetched", (failure) => `refused: ${failure.name}`),
    `${server.url}/v1/status`,
  );
  assert.deepEqual(fetched.seen, ["connect-src"]);
  assert.match(fetched.outcome, /^refused/);

  const injected = await violations(() => {
    const box = document.createElement("div");
    box.innerHTML = '<img src="data:," onerror="window.ranInline = true">';
    const script = document.createElement("script");
    script.textContent = "window.ranInline = true";
    document.body.append(box, script);
    return new Promise((resolve) => setTimeout(() => resolve(window.ranInline ?? false), 100));
  });
  assert.equal(injected.outcome, false);
  assert.ok(injected.seen.includes("script-src-elem"), injected.seen.join(", "));
  assert.ok(injected.seen.includes("script-src-attr"), injected.seen.join(", "));
  // The policy's refusals are logged: those are the ones this test asked for.
  app.problems.length = 0;
});
