// Random passwords from the browser's secure random source.
export const PASSWORD_ALPHABET =
  "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!@#$%^&*-_=+";
export const PASSWORD_LENGTH = 20;

const BYTES_PER_ROUND = 20;
// Bytes at or above the largest multiple of the alphabet size would favour
// the first characters, so they are skipped.
const UNBIASED_LIMIT = 3 * PASSWORD_ALPHABET.length;

function secureRandom(bytes) {
  globalThis.crypto.getRandomValues(bytes);
}

export function generatePassword(fillRandom = secureRandom) {
  const bytes = new Uint8Array(BYTES_PER_ROUND);
  let password = "";
  while (password.length < PASSWORD_LENGTH) {
    fillRandom(bytes);
    for (const byte of bytes) {
      if (password.length >= PASSWORD_LENGTH) break;
      if (byte >= UNBIASED_LIMIT) continue;
      password += PASSWORD_ALPHABET[byte % PASSWORD_ALPHABET.length];
    }
  }
  bytes.fill(0);
  return password;
}
