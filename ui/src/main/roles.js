// What a member may do in a vault, by role and connection.

/** False for a vault whose key or name does not open for this account: listed, never changed. */
export function isReadable(vault) {
  return vault.readable !== false;
}

export function isWritable(vault) {
  return isReadable(vault) && vault.role !== "reader";
}

export function writableVaults(vaults) {
  return vaults.filter(isWritable);
}

export function canWrite(vault, online) {
  return online && isWritable(vault);
}

export function canManage(vault, online) {
  return online && isReadable(vault) && (vault.role === "owner" || vault.role === "admin");
}

export function canDeleteVault(vault, online) {
  return online && isReadable(vault) && vault.role === "owner";
}

/** The vault that "New" opens the editor on: the selected one when writable, else the first. */
export function vaultForNewItem(vaults, selectedVaultId) {
  const writable = writableVaults(vaults);
  return writable.find((vault) => vault.id === selectedVaultId) ?? writable[0] ?? null;
}
