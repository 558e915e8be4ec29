// The operator's panel, loaded by a module script of its own: a browser too old to read the
// operator's modules still runs the display, whose modules (app.js and what it imports) keep to
// ES2017.

import { addComponent } from './app.js';
import { createOperatorPanel } from './operator-panel.js';

addComponent(createOperatorPanel(document.getElementById('operator-panel')));
