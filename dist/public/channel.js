// The live channel to the server: the {event, data} envelope, the init on every connection,
// and reconnecting with backoff. Nothing else in the page knows about the WebSocket.

const FIRST_DELAY_MS = 500;
const MAX_DELAY_MS = 5000;
// The server sends the time every minute; a silent connection after this long is dead.
const SILENCE_LIMIT_MS = 150000;

/** The wait before reconnect attempt number attempt (0 = first), with +-20 % jitter. */
export function reconnectDelay(attempt, random = Math.random) {
  const base = Math.min(MAX_DELAY_MS, FIRST_DELAY_MS * 2 ** attempt);
  return Math.round(base * (0.8 + 0.4 * random()));
}

/** The channel address for a page loaded from location. */
export function channelUrl(location) {
  return `${location.protocol === 'https:' ? 'wss:' : 'ws:'}//${location.host}/marvolt`;
}

/**
 * Opens the channel and keeps it open.
 * url: the channel address, or a function that gives it for each connection; initData(): the data of the init message, asked for on each
 * connection; onEvent(event, data); onStatus('connecting' | 'open' | 'offline').
 * Returns {send(event, data) -> bool, reconnectNow(), reconnect(), close()}.
 */
export function openChannel({
  url,
  initData,
  onEvent,
  onStatus,
  WebSocketImpl = window.WebSocket,
  timers = window,
  random = Math.random,
}) {
  let socket = null;
  let attempt = 0;
  let retryTimer = null;
  let silenceTimer = null;
  let closed = false;

  const status = (s) => onStatus && onStatus(s);

  function connect() {
    retryTimer = null;
    if (closed) return;
    status('connecting');
    let ws;
    try {
      ws = new WebSocketImpl(typeof url === 'function' ? url() : url);
    } catch (_refused) {
      scheduleRetry();
      return;
    }
    socket = ws;
    ws.onopen = () => {
      if (socket !== ws) return;
      ws.send(JSON.stringify({ event: 'init', data: initData() }));
      watchSilence();
      status('open');
    };
    ws.onmessage = (message) => {
      if (socket !== ws) return;
      attempt = 0;
      watchSilence();
      let envelope;
      try {
        envelope = JSON.parse(message.data);
      } catch (_unreadable) {
        return;
      }
      if (envelope && typeof envelope.event === 'string')
        onEvent(envelope.event, envelope.data === undefined ? null : envelope.data);
    };
    ws.onclose = () => {
      if (socket !== ws) return;
      socket = null;
      timers.clearTimeout(silenceTimer);
      if (!closed) {
        status('offline');
        scheduleRetry();
      }
    };
    ws.onerror = () => {}; // a close always follows
  }

  function scheduleRetry() {
    if (closed || retryTimer !== null) return;
    retryTimer = timers.setTimeout(connect, reconnectDelay(attempt++, random));
  }

  function watchSilence() {
    timers.clearTimeout(silenceTimer);
    silenceTimer = timers.setTimeout(() => drop(), SILENCE_LIMIT_MS);
  }

  // Gives up the current connection at once and starts over.
  function drop() {
    const ws = socket;
    socket = null;
    timers.clearTimeout(silenceTimer);
    if (ws) {
      try {
        ws.close();
      } catch (_closing) {
        /* already closing */
      }
    }
    if (!closed) {
      status('offline');
      scheduleRetry();
    }
  }

  connect();

  return {
    send(event, data) {
      if (!socket || socket.readyState !== 1) return false;
      socket.send(JSON.stringify({ event, data }));
      return true;
    },
    /** Gives up the connection and starts a new one (a new handshake, with the address of now). */
    reconnect() {
      if (!closed && socket) drop();
    },
    /** Tries at once when waiting for the next attempt (the network came back, say). */
    reconnectNow() {
      if (closed || socket || retryTimer === null) return;
      timers.clearTimeout(retryTimer);
      retryTimer = null;
      attempt = 0;
      connect();
    },
    close() {
      closed = true;
      timers.clearTimeout(retryTimer);
      timers.clearTimeout(silenceTimer);
      if (socket) socket.close();
      socket = null;
    },
  };
}
