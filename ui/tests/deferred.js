// Helpers shared by the tests of this folder.

/** A promise with its resolve and reject at hand, for answers that come late. */
export function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
