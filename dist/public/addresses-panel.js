// The page addresses other devices of the venue can open, as text and as QR codes: while an
// operator key is set, a viewer link and an operator link for each.

import { h, setHidden } from './dom.js';
import { linkAddress, pageAddresses } from './session.js';
import { qrSvg } from './qr.js';
import { operatorLink } from './operator-access.js';
import { createOperatorKeyPanel } from './operator-key-panel.js';

function addressCard(address, kind, shown = address) {
  const code = h('div', { class: 'qr' });
  code.innerHTML = qrSvg(address, `QR code for the ${kind ? `${kind} link` : 'address'}`);
  return h(
    'li',
    {
      class: `address-card${kind === 'operator' ? ' is-operator' : ''}`,
      'data-test': kind ? `${kind}-link` : 'address',
    },
    kind ? h('span', { class: 'address-kind' }, kind === 'operator' ? 'Operator link' : 'Viewer link') : null,
    code,
    h('a', { class: 'address-link', href: address, target: '_blank', rel: 'noopener' }, shown),
  );
}

export function createAddressesPanel(root) {
  const intro = h('p', {});
  const list = h('ul', { class: 'address-list', 'data-test': 'address-list' });
  const none = h(
    'p',
    { class: 'muted' },
    'This computer reports no network address besides loopback: other devices cannot reach it yet. Connect it to the venue network.',
  );
  const here = h('p', { class: 'muted small' });
  const others = h('p', { class: 'muted small', 'data-test': 'other-addresses' });
  const oscKey = h('code', { 'data-test': 'osc-key' });
  const oscPort = h('span', {});
  const osc = h(
    'div',
    { class: 'card osc-setup', hidden: true, 'data-test': 'osc-setup' },
    h('h3', {}, 'Show control over OSC'),
    h('p', {}, 'UDP port ', oscPort, '. Every message carries this key as its first argument:'),
    h('p', {}, oscKey),
    h('p', { class: 'muted small' }, 'It is not the operator key: give it only to show-control devices.'),
  );
  root.append(intro, list, none, others, here, osc);
  const keyPanel = createOperatorKeyPanel(root);
  let key = '';
  return {
    update(state) {
      const address = linkAddress(state.addresses, location);
      const addresses = address ? [address] : [];
      const also = pageAddresses(state.addresses, location).filter((other) => other !== address);
      setHidden(none, addresses.length > 0);
      setHidden(others, also.length === 0);
      others.textContent = also.length
        ? `This computer is also reached at ${also.join(', ')}. Open every screen through the same address: a screen opened at another one counts as a new display and loses its choices.`
        : '';
      here.textContent = `This page: ${location.origin}/`;
      keyPanel.update(state);
      const oscSetup = state.access.operator ? state.access.osc : null;
      setHidden(osc, !oscSetup);
      if (oscSetup) {
        oscPort.textContent = String(oscSetup.port);
        oscKey.textContent = oscSetup.key;
      }
      const keySet = state.access.keySet;
      const code = keySet ? state.operatorLinkCode : null;
      const next = JSON.stringify([addresses, keySet, code]);
      if (next === key) return;
      key = next;
      intro.textContent = keySet
        ? 'Viewer links show the time and change nothing. An operator link gives the controls to the device that opens it within 10 minutes; the links change each time this tab shows. Share them with the crew only.'
        : 'Open this address on every phone, laptop or screen in the venue, or scan its code.';
      list.replaceChildren(
        ...addresses.flatMap((address) =>
          keySet
            ? [
                addressCard(address, 'viewer'),
                code ? addressCard(operatorLink(address, code), 'operator', `${address}?code=\u2026`) : null,
              ].filter(Boolean)
            : [addressCard(address, null)],
        ),
      );
    },
  };
}
