// Asks for the current one-time code at once and then every interval. A new
// ask starts only once the previous one has been answered, so a back end
// busy with something else never collects a queue of them.
export const CODE_INTERVAL_MS = 1000;

export function startCodeTicker({ fetchCode, onCode, onFailure, intervalMs = CODE_INTERVAL_MS }) {
  let stopped = false;
  let waiting = false;

  const ask = () => {
    if (stopped || waiting) return;
    waiting = true;
    new Promise((resolve) => resolve(fetchCode()))
      .then(
        (code) => {
          if (!stopped) onCode(code);
        },
        (failure) => {
          if (!stopped) onFailure(failure);
        },
      )
      .finally(() => {
        waiting = false;
      });
  };

  ask();
  const timer = setInterval(ask, intervalMs);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}

// "123456" shows as "123 456", "1234567" as "1234 567".
export function groupCode(code) {
  const digits = String(code);
  const head = Math.ceil(digits.length / 2);
  return `${digits.slice(0, head)} ${digits.slice(head)}`;
}

export const URGENT_SECONDS = 5;
