// The page addresses other devices of the venue can open, as text and as QR codes.

import { h, setHidden } from './dom.js';
import { pageAddresses } from './session.js';
import { qrSvg } from './qr.js';

export function createAddressesPanel(root) {
  const list = h('ul', { class: 'address-list', 'data-test': 'address-list' });
  const none = h('p', { class: 'muted' },
    'This computer reports no network address besides loopback: other devices cannot reach it yet. Connect it to the venue network.');
  const here = h('p', { class: 'muted small' });
  root.append(
    h('p', {}, 'Open one of these addresses on any phone, laptop or screen in the venue, or scan its code.'),
    list, none, here);
  let key = '';
  return {
    update(state) {
      const addresses = pageAddresses(state.addresses, location);
      setHidden(none, addresses.length > 0);
      here.textContent = `This page: ${location.origin}/`;
      const next = JSON.stringify(addresses);
      if (next === key) return;
      key = next;
      list.replaceChildren(...addresses.map((address) => {
        const code = h('div', { class: 'qr' });
        code.innerHTML = qrSvg(address, `QR code for ${address}`);
        return h('li', { class: 'address-card' }, code,
          h('a', { class: 'address-link', href: address, target: '_blank', rel: 'noopener' }, address));
      }));
    },
  };
}
