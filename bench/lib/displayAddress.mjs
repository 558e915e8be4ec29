// The loopback address that display number index connects from: one address per display, as
// devices on a venue's network have, so that no per-address bound of the server is what is
// measured (127.1.0.1, 127.1.0.2, ... 250 a block).
export function displayAddress(index) {
  return `127.1.${Math.floor(index / 250) % 256}.${(index % 250) + 1}`;
}
