// The settings map and its file, written whole and synchronously on every change.
import fs from 'node:fs';

export class Settings {
  constructor(path) {
    this.path = path;
    this.config = {
      ignoreDisconnectAfter: 300000,
      timeOffset: 0,
      schedule: [],
      scheduleOffset: 0,
      warnTime: 5,
      version: '1.1.0',
    };
    try {
      const stored = JSON.parse(fs.readFileSync(path, 'utf8'));
      for (const key of Object.keys(this.config)) {
        if (key !== 'version' && key in stored) this.config[key] = stored[key];
      }
    } catch {
      // missing or unreadable: defaults
    }
  }

  get(key) {
    return key === undefined ? this.config : this.config[key];
  }

  set(key, value) {
    this.config[key] = value;
    fs.writeFileSync(this.path, JSON.stringify(this.config, null, 4));
  }
}
