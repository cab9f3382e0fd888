// The remote: one WebSocket speaking the session's JSON protocol, the
// loudspeakers' records kept here from replies and notices, and touch
// controls that send the same edits the editor's own controls make.
'use strict';

(function () {
  // ---- The value tables the line accepts, in ascending order ----------------

  function numberText(v) {
    // As the session words numbers: two decimals at most, no trailing zeros.
    return String(Number(v.toFixed(2)));
  }
  function signed(v) {
    return v > 0 ? '+' + numberText(v) : numberText(v);
  }

  // The session protocol this page speaks (doc/session-protocol.md).
  const PROTOCOL_VERSION = 2;
  const FREQUENCIES = (function () {
    const out = [];
    for (let i = 0; i < 128; ++i) {
      const f = 20 * Math.pow(1000, i / 127);
      if (f < 1000) {
        out.push(Math.round(f));
      } else {
        const unit = Math.pow(10, Math.floor(Math.log10(f)) - 2);
        out.push(Math.round(Math.round(f / unit) * unit));
      }
    }
    return out;
  })();
  // Q falls from 20 to 0.4; ascending here.
  const Q_VALUES = [20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9.5, 9, 8.5, 8, 7.5, 7, 6.5, 6, 5.5, 5, 4.8, 4.6, 4.4,
    4.2, 4, 3.8, 3.6, 3.4, 3.2, 3, 2.8, 2.6, 2.4, 2.2, 2, 1.9, 1.8, 1.7, 1.6, 1.5, 1.4, 1.3, 1.2, 1.1, 1, 0.95, 0.9,
    0.85, 0.8, 0.75, 0.7, 0.65, 0.6, 0.55, 0.5, 0.48, 0.46, 0.44, 0.42, 0.4].reverse();
  const LEVELS = (function () {
    const out = [];
    for (let i = 0; i <= 54; ++i) {
      let db;
      if (i <= 30) db = -i;
      else if (i <= 39) db = -32 - 2 * (i - 31);
      else if (i <= 51) db = -52 - 4 * (i - 40);
      else db = -104 - 8 * (i - 52);
      out.push(db);
    }
    return out.reverse();
  })();
  const DELAY_MAX = { ms: 720, m: 250, ft: 820 };
  // The models' names as the editor's device list shows them.
  const MODELS = ['T10', 'T12', 'T15', 'T10', 'S12', 'S15', 'S18', '2\u00d718'];
  const BAND_TYPES = [
    ['low cut', 'low shelve', 'parametric'],
    ['parametric'], ['parametric'], ['parametric'], ['parametric'],
    ['parametric', 'high shelve', 'high cut'],
  ];
  const TYPE_KEYS = { 'low cut': 'LO CUT', 'low shelve': 'LO SHELF', 'parametric': 'PARAM', 'high shelve': 'HI SHELF',
    'high cut': 'HI CUT' };

  function range(from, to, step) {
    const out = [];
    for (let v = from; v <= to; v += step || 1) out.push(v);
    return out;
  }

  // Each adjustable parameter: its choices as {num, send, text} and the
  // label its status line gives it.
  function choices(param, settings) {
    const m = /^eq(\d)\.(\w+)$/.exec(param);
    const kind = m ? m[2] : param;
    switch (kind) {
    case 'gain':
      return range(-12, 12).map(v => ({ num: v, send: signed(v), text: signed(v) + ' dB' }));
    case 'xover.freq':
      return range(80, 140).map(v => ({ num: v, send: String(v), text: v + ' Hz' }));
    case 'freq':
      return FREQUENCIES.map(v => ({ num: v, send: String(v), text: v + ' Hz' }));
    case 'q':
      return Q_VALUES.map(v => ({ num: v, send: numberText(v), text: numberText(v) }));
    case 'level':
      return LEVELS.map(v => ({ num: v, send: String(v), text: v + ' dB' }));
    case 'delay': {
      const unit = delayUnit(settings);
      return range(0, DELAY_MAX[unit] || 720).map(v => ({ num: v, send: String(v), text: v + ' ' + unit }));
    }
    case 'group':
      return range(0, 16).map(v => ({ num: v, send: String(v), text: String(v) }));
    }
    return [];
  }

  function statusLabel(param) {
    const m = /^eq(\d)\.(\w+)$/.exec(param);
    if (m) {
      const tail = { on: ':', type: ' Type:', gain: ' Gain:', freq: ' Freq:', q: ' Q:' }[m[2]] || ':';
      return 'MASTER EQ' + m[1] + tail;
    }
    return { 'level': 'MASTER LEVEL:', 'delay': 'DELAY:', 'xover.freq': 'HI PASS Freq:', 'xover.on': 'HI PASS:',
      'group': 'GROUP:', 'mute': 'MUTE:', 'solo': 'SOLO:' }[param] || param.toUpperCase() + ':';
  }

  function delayUnit(settings) {
    const u = settings && settings['delay.unit'];
    const v = u && String(u.value).trim();
    if (v === 'm' || v === 'mt') return 'm';
    if (v === 'ft' || v === 'feet') return 'ft';
    if (settings && settings.delay && DELAY_MAX[settings.delay.unit]) return settings.delay.unit;
    return 'ms';
  }

  function isOn(setting) {
    if (!setting) return false;
    const v = setting.value;
    return v === true || v === 1 || String(v).trim() === 'on';
  }

  function nearestIndex(list, value) {
    if (typeof value !== 'number' || !list.length) return -1;
    let best = 0;
    for (let i = 1; i < list.length; ++i)
      if (Math.abs(list[i].num - value) < Math.abs(list[best].num - value)) best = i;
    return best;
  }

  // ---- State --------------------------------------------------------------

  const state = {
    conn: 'connecting', // connecting | live | down | unpaired
    port: '',
    line: 'ok',
    lineEvent: '',
    speakers: new Map(), // id -> {id, group, name, model, mode, answering, temperatureLamp, protection, settings}
    order: [],
    current: null,
    link: false,
    band: 2,
  };
  const stored = Number(localStorage.getItem('trx.current'));
  if (Number.isInteger(stored) && localStorage.getItem('trx.current') !== null) state.current = stored;
  state.link = localStorage.getItem('trx.link') === '1';

  function current() {
    return state.current === null ? null : state.speakers.get(state.current) || null;
  }

  // ---- The connection -----------------------------------------------------

  let ws = null;
  let seq = 0;
  let pending = new Map();
  let backoff = 0;
  let reconnectTimer = null;
  let failedBeforeHello = 0;
  let greeted = false;
  let connections = 0;

  const BACKOFF_MS = [250, 500, 1000, 2000, 4000, 8000];

  function connect() {
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
    greeted = false;
    setConn(state.conn === 'unpaired' ? 'unpaired' : 'connecting');
    const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
    let socket;
    try {
      socket = new WebSocket(url);
    } catch (e) {
      scheduleReconnect();
      return;
    }
    ws = socket;
    socket.onmessage = ev => {
      if (socket !== ws) return;
      let m;
      try {
        m = JSON.parse(ev.data);
      } catch (e) {
        return;
      }
      handle(m);
    };
    socket.onclose = () => {
      if (socket !== ws) return;
      ws = null;
      pending = new Map();
      outbox = [];
      inflightSets.clear();
      curveAsked = false;
      if (!greeted) ++failedBeforeHello;
      setConn('down');
      scheduleReconnect();
    };
  }

  function scheduleReconnect() {
    if (reconnectTimer) return;
    const wait = BACKOFF_MS[Math.min(backoff, BACKOFF_MS.length - 1)];
    ++backoff;
    // The line is what the page last heard of when the server went away.
    const what = state.line === 'lost' ? 'LINE LOST' + (state.port ? ': ' + state.port : '') : 'CONNECTION LOST';
    showBanner(what + ' · RECONNECTING IN ' + (wait / 1000).toFixed(wait < 1000 ? 2 : 0) + ' s', 'down');
    reconnectTimer = setTimeout(connect, wait);
    // A socket refused again and again may be a device no longer paired.
    if (failedBeforeHello >= 2) checkPairing();
  }

  function checkPairing() {
    fetch('/app.js', { method: 'HEAD', cache: 'no-store', credentials: 'same-origin' }).then(r => {
      if (r.status === 401) {
        setConn('unpaired');
        showBanner('THIS DEVICE IS NOT PAIRED · PAIR IT AGAIN WITH THE CODE IN REMOTE ACCESS', 'unpaired', '/pair');
      }
    }, () => {});
  }

  // Back at once when the device wakes or its network returns.
  function reconnectNow() {
    if (ws === null && state.conn !== 'live') {
      backoff = 0;
      connect();
    }
  }
  window.addEventListener('online', reconnectNow);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') reconnectNow();
  });

  // The server hangs up on a page that says more than 25 messages a second
  // for long (a burst of 50 at most): the page keeps below that by itself,
  // and what would go beyond waits its turn.
  const RATE = 20;
  const BURST = 40;
  let tokens = BURST;
  let filled = performance.now();
  let outbox = [];
  let outboxTimer = null;

  function refill() {
    const now = performance.now();
    tokens = Math.min(BURST, tokens + (now - filled) * RATE / 1000);
    filled = now;
  }

  function transmit(text) {
    refill();
    if (tokens >= 1 && outbox.length === 0) {
      tokens -= 1;
      ws.send(text);
      return;
    }
    outbox.push(text);
    pumpOutbox();
  }

  function pumpOutbox() {
    if (outboxTimer) return;
    outboxTimer = setTimeout(() => {
      outboxTimer = null;
      if (!ws || ws.readyState !== WebSocket.OPEN) {
        outbox = [];
        return;
      }
      refill();
      while (outbox.length && tokens >= 1) {
        tokens -= 1;
        ws.send(outbox.shift());
      }
      if (outbox.length) pumpOutbox();
    }, Math.ceil(1000 / RATE));
  }

  function send(request, members, onReply) {
    if (!ws || ws.readyState !== WebSocket.OPEN) return false;
    const message = Object.assign({ request: request, seq: ++seq }, members || {});
    if (onReply) pending.set(message.seq, onReply);
    transmit(JSON.stringify(message));
    return true;
  }

  function handle(m) {
    if (m.notice) {
      notice(m);
      return;
    }
    if ('reply' in m) {
      const cb = pending.get(m.seq);
      pending.delete(m.seq);
      if (m.error) showStatus('REFUSED:', m.error);
      if (cb) cb(m);
    }
  }

  function notice(m) {
    switch (m.notice) {
    case 'hello':
      if (m.version !== PROTOCOL_VERSION) {
        showBanner('THE EDITOR SPEAKS ANOTHER VERSION (' + m.version + ')', 'down');
        ws.close();
        return;
      }
      greeted = true;
      ++connections;
      failedBeforeHello = 0;
      backoff = 0;
      state.port = m.port || '';
      // A new session: the greeting says whether its line is up, and the
      // notices tell what it does from here.
      state.line = m.line === 'lost' ? 'lost' : 'ok';
      if (m.line === 'lost') state.lineEvent = 'lost';
      setConn('live');
      resync();
      break;
    case 'parameter':
      applySetting(m.id, m.parameter, { value: m.value, unit: m.unit, text: m.text });
      break;
    case 'loudspeaker': {
      const s = state.speakers.get(m.id);
      if (m.change === 'mode' && s) {
        s.mode = m.mode;
        renderList();
        if (m.id === state.current) renderMuteSolo();
      } else if (m.change === 'answering' && s) {
        s.answering = !!m.answering;
        renderList();
        if (m.id === state.current) renderOffline();
        if (s.answering) getSpeaker(m.id);
      } else if (m.change === 'record') {
        getSpeaker(m.id);
      } else {
        scan();
      }
      break;
    }
    case 'members':
    case 'scan':
      scan();
      break;
    case 'line':
      lineEvent(m);
      break;
    case 'status': {
      const s = state.speakers.get(m.id);
      if (!s) break;
      s.temperature = m.temperature;
      s.temperatureLamp = m.temperatureLamp;
      s.protection = m.protection;
      renderList();
      break;
    }
    }
  }

  function lineEvent(m) {
    if (m.port) state.port = m.port;
    state.lineEvent = m.event;
    if (m.event === 'lost' || m.event === 'connect failed' || m.event === 'settings refused') {
      state.line = 'lost';
    } else if (m.event === 'back' || m.event === 'connected') {
      state.line = 'ok';
      scan();
    } else if (m.event === 'scan cut') {
      scan();
    }
    renderConn();
  }

  // Everything again, as after a first connection.
  function resync() {
    send('monitor', {}, r => {
      if (r.port) state.port = r.port;
      renderConn();
    });
    scan();
  }

  function scan() {
    send('scan', {}, r => {
      if (r.error) return;
      if (r.port) state.port = r.port;
      const found = new Map();
      const order = [];
      for (const l of r.loudspeakers || []) {
        const before = state.speakers.get(l.id);
        found.set(l.id, {
          id: l.id,
          group: l.group,
          name: l.name,
          model: l.model,
          release: l.release,
          mode: typeof l.mode === 'string' ? l.mode : (l.muted ? 'muted' : 'playing'),
          answering: l.answering !== false,
          temperature: l.temperature,
          temperatureLamp: l.temperatureLamp,
          protection: l.protection,
          ab: before ? before.ab : 'A',
          settings: before ? before.settings : {},
        });
        order.push(l.id);
      }
      state.speakers = found;
      state.order = order;
      if (!found.has(state.current)) state.current = order.length ? order[0] : null;
      renderAll();
      if (state.current !== null) {
        getSpeaker(state.current);
        askCurve();
      }
    });
  }

  function getSpeaker(id) {
    send('get', { target: String(id) }, r => {
      if (r.error) return;
      for (const l of r.loudspeakers || []) {
        let s = state.speakers.get(l.id);
        if (!s) continue;
        if (l.name !== undefined) s.name = l.name;
        if (l.group !== undefined) s.group = l.group;
        if (l.set === 'A' || l.set === 'B') s.ab = l.set;
        const own = reached().includes(s);
        for (const [param, setting] of Object.entries(l.settings || {})) {
          // A value this page is still setting is the last reply's to tell.
          if (own && (inflightSets.has(param) || waitingSets.has(param))) {
            passedOver.add(param);
            continue;
          }
          s.settings[param] = setting;
        }
      }
      renderList();
      if (id === state.current) {
        renderEditor();
        askCurve();
      }
    });
  }

  function applySetting(id, param, setting) {
    const s = state.speakers.get(id);
    if (!s) return;
    // The echoes of this page's own edits still under way would move a
    // control back through the values it passed; the last reply says where
    // it ended.
    if ((inflightSets.has(param) || waitingSets.has(param)) && reached().includes(s)) {
      passedOver.add(param);
      return;
    }
    if (param === 'group' && typeof setting.value === 'number') {
      s.group = setting.value;
      renderList();
    }
    s.settings[param] = setting;
    if (id === state.current) {
      renderParam(param);
      if (/^(eq|xover)/.test(param)) askCurve();
    }
  }

  // ---- Edits ---------------------------------------------------------------

  // One `set` a parameter in flight; a newer value waits and the latest wins.
  const inflightSets = new Map();
  const waitingSets = new Map();
  // Parameters whose news came while the page's own edit of them was under
  // way: asked for again once it is done, in case someone else moved them.
  const passedOver = new Set();

  function target() {
    const s = current();
    if (!s) return null;
    return state.link ? 'group:' + s.group : String(s.id);
  }

  function reached() {
    const s = current();
    if (!s) return [];
    if (!state.link) return [s];
    return state.order.map(id => state.speakers.get(id)).filter(o => o.group === s.group);
  }

  function edit(param, choice) {
    if (!current()) return;
    for (const s of reached()) s.settings[param] = Object.assign({}, s.settings[param], { value: choice.num,
      text: choice.text });
    showStatus(statusLabel(param), choice.text);
    waitingSets.set(param, { send: choice.send, target: target() });
    flushSet(param);
    if (/^(eq|xover)/.test(param)) askCurve();
  }

  function editWord(param, word) {
    if (!current()) return;
    for (const s of reached()) s.settings[param] = Object.assign({}, s.settings[param], { value: word, text: word });
    showStatus(statusLabel(param), word);
    waitingSets.set(param, { send: word, target: target() });
    flushSet(param);
    renderParam(param);
    if (/^(eq|xover)/.test(param)) askCurve();
  }

  function flushSet(param) {
    if (inflightSets.has(param) || !waitingSets.has(param)) return;
    const next = waitingSets.get(param);
    waitingSets.delete(param);
    const sent = send('set', { target: next.target, values: [{ parameter: param, value: next.send }] }, r => {
      inflightSets.delete(param);
      const s = current();
      if (r.error && s) getSpeaker(s.id);
      if (!r.error && s && !waitingSets.has(param)) {
        for (const v of r.set || []) {
          const text = v.text;
          for (const o of reached()) o.settings[v.parameter] = Object.assign({}, o.settings[v.parameter],
            { value: v.value, text: text });
          showStatus(statusLabel(v.parameter), text);
        }
        renderParam(param);
        if (passedOver.delete(param)) getSpeaker(s.id);
      }
      flushSet(param);
    });
    if (sent) inflightSets.set(param, true);
  }

  let curveAsked = false;
  let curveAgain = false;
  let curve = null;

  function askCurve() {
    const s = current();
    if (!s) return;
    if (curveAsked) {
      curveAgain = true;
      return;
    }
    curveAgain = false;
    const id = s.id;
    curveAsked = send('curve', { id: id }, r => {
      curveAsked = false;
      if (!r.error && id === state.current && r.frequencies) {
        curve = { id: id, frequencies: r.frequencies, eq: r.eq || [], total: r.total || [] };
        drawGraph();
      }
      if (curveAgain) askCurve();
    });
  }

  function setMode(kind, on) {
    const s = current();
    if (!s) return;
    const members = kind === 'mute' ? { target: target(), on: on } : { id: s.id, on: on };
    showStatus(statusLabel(kind), on ? 'on' : 'off');
    send(kind, members, applyModes);
  }

  function setModeOf(kind, id, on) {
    const members = kind === 'mute' ? { target: String(id), on: on } : { id: id, on: on };
    send(kind, members, applyModes);
  }

  function applyModes(r) {
    if (r.error) return;
    for (const l of r.loudspeakers || []) {
      const s = state.speakers.get(l.id);
      if (s && l.mode) s.mode = l.mode;
    }
    renderList();
    renderMuteSolo();
  }

  // ---- Controls --------------------------------------------------------------

  const $ = id => document.getElementById(id);
  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // A vertical fader moved by dragging its cap or the track, relative to
  // where the finger came down, so a touch never jumps the value; a tap above
  // or below the cap moves it one step.
  function fader(host, opts) {
    host.classList.add('fader');
    host.setAttribute('role', 'slider');
    host.setAttribute('aria-orientation', 'vertical');
    const track = el('div', 'track');
    const zero = el('div', 'zero');
    const cap = el('div', 'cap');
    host.append(track, zero, cap);
    let index = -1;
    let drag = null;

    function place() {
      const list = opts.list();
      const h = host.clientHeight - cap.offsetHeight;
      const f = list.length > 1 && index >= 0 ? index / (list.length - 1) : 0.5;
      cap.style.transform = 'translateY(' + Math.round((1 - f) * h) + 'px)';
      const z = opts.zero !== undefined ? nearestIndex(list, opts.zero) : -1;
      if (z >= 0 && list.length > 1) {
        zero.style.display = '';
        zero.style.top = Math.round((1 - z / (list.length - 1)) * h + cap.offsetHeight / 2) + 'px';
      } else {
        zero.style.display = 'none';
      }
      host.classList.toggle('unknown', index < 0);
      host.setAttribute('aria-valuenow', String(index));
    }
    function stepPx() {
      const n = opts.list().length;
      return Math.max(4, (host.clientHeight - cap.offsetHeight) / Math.max(1, n - 1));
    }
    function moveTo(i) {
      const list = opts.list();
      i = Math.max(0, Math.min(list.length - 1, i));
      if (i === index) return;
      index = i;
      place();
      opts.change(list[i]);
    }
    host.addEventListener('pointerdown', e => {
      if (index < 0 || !opts.enabled()) return;
      e.preventDefault();
      host.setPointerCapture(e.pointerId);
      drag = { id: e.pointerId, y: e.clientY, from: index, moved: false };
      host.classList.add('held');
      opts.touched();
    });
    host.addEventListener('pointermove', e => {
      if (!drag || e.pointerId !== drag.id) return;
      const dy = drag.y - e.clientY;
      if (Math.abs(dy) > 3) drag.moved = true;
      if (drag.moved) moveTo(drag.from + Math.round(dy / stepPx()));
    });
    function end(e) {
      if (!drag || e.pointerId !== drag.id) return;
      if (e.type === 'pointerup') {
        // Where the finger leaves is where the fader stays, whatever moves
        // a busy browser folded together on the way.
        const dy = drag.y - e.clientY;
        if (drag.moved || Math.abs(dy) > 3) {
          moveTo(drag.from + Math.round(dy / stepPx()));
        } else {
          const r = cap.getBoundingClientRect();
          if (e.clientY < r.top) moveTo(index + 1);
          else if (e.clientY > r.bottom) moveTo(index - 1);
        }
      }
      drag = null;
      host.classList.remove('held');
      api.update();
    }
    host.addEventListener('pointerup', end);
    host.addEventListener('pointercancel', end);
    const api = {
      update() {
        if (drag) return;
        index = opts.index();
        place();
      },
      held: () => drag !== null,
    };
    return api;
  }

  // − value +: the keys step once and repeat while held; the value itself
  // steps when dragged sideways.
  function stepper(host, opts) {
    host.classList.add('stepper');
    const down = el('button', 'key step', '−');
    const value = el('div', 'lcd value', '–');
    const up = el('button', 'key step', '+');
    down.setAttribute('aria-label', opts.name + ' down');
    up.setAttribute('aria-label', opts.name + ' up');
    host.append(down, value, up);
    let index = -1;
    let held = false;

    function moveTo(i) {
      const list = opts.list();
      i = Math.max(0, Math.min(list.length - 1, i));
      if (i === index || index < 0) return;
      index = i;
      value.textContent = list[i].text;
      opts.change(list[i]);
    }
    function repeatKey(key, step) {
      let timer = null;
      const stop = () => {
        clearTimeout(timer);
        timer = null;
        held = false;
        api.update();
      };
      key.addEventListener('pointerdown', e => {
        if (index < 0 || !opts.enabled()) return;
        e.preventDefault();
        key.setPointerCapture(e.pointerId);
        held = true;
        opts.touched();
        moveTo(index + step);
        let delay = 400;
        const again = () => {
          moveTo(index + step);
          delay = Math.max(40, delay * 0.8);
          timer = setTimeout(again, delay);
        };
        timer = setTimeout(again, delay);
      });
      key.addEventListener('pointerup', stop);
      key.addEventListener('pointercancel', stop);
      key.addEventListener('click', e => e.preventDefault());
    }
    repeatKey(down, -1);
    repeatKey(up, +1);
    let drag = null;
    value.addEventListener('pointerdown', e => {
      if (index < 0 || !opts.enabled()) return;
      e.preventDefault();
      value.setPointerCapture(e.pointerId);
      drag = { id: e.pointerId, x: e.clientX, y: e.clientY, from: index };
      held = true;
      value.classList.add('held');
      opts.touched();
    });
    value.addEventListener('pointermove', e => {
      if (!drag || e.pointerId !== drag.id) return;
      const d = (e.clientX - drag.x) + (drag.y - e.clientY);
      moveTo(drag.from + Math.round(d / 12));
    });
    const end = e => {
      if (!drag || e.pointerId !== drag.id) return;
      if (e.type === 'pointerup') moveTo(drag.from + Math.round(((e.clientX - drag.x) + (drag.y - e.clientY)) / 12));
      drag = null;
      held = false;
      value.classList.remove('held');
      api.update();
    };
    value.addEventListener('pointerup', end);
    value.addEventListener('pointercancel', end);
    const api = {
      update() {
        if (held) return;
        index = opts.index();
        const t = opts.text();
        value.textContent = t || '–';
        host.classList.toggle('unknown', index < 0);
      },
    };
    return api;
  }

  function settingsOf() {
    const s = current();
    return s ? s.settings : {};
  }

  function paramIndex(param) {
    const set = settingsOf()[param];
    if (!set) return -1;
    return nearestIndex(choices(param, settingsOf()), typeof set.value === 'number' ? set.value : Number(set.value));
  }
  function paramText(param) {
    const set = settingsOf()[param];
    return set ? String(set.text).trim() : '';
  }
  function editable() {
    const s = current();
    return !!s && state.conn === 'live' && state.line !== 'lost' && s.answering;
  }

  function paramStepper(host, param, name) {
    return stepper(host, {
      name: name,
      list: () => choices(typeof param === 'function' ? param() : param, settingsOf()),
      index: () => paramIndex(typeof param === 'function' ? param() : param),
      text: () => paramText(typeof param === 'function' ? param() : param),
      change: c => edit(typeof param === 'function' ? param() : param, c),
      enabled: editable,
      touched: () => {
        const p = typeof param === 'function' ? param() : param;
        showStatus(statusLabel(p), paramText(p));
      },
    });
  }

  // ---- The page's parts ------------------------------------------------------

  const bandControls = [];
  const bandsHost = $('bands');
  for (let b = 0; b < 6; ++b) {
    const col = el('div', 'band');
    col.dataset.band = String(b + 1);
    const pick = el('button', 'key band-pick', String(b + 1));
    pick.setAttribute('aria-label', 'Band ' + (b + 1));
    const on = el('button', 'key on-key small', 'ON');
    on.setAttribute('aria-label', 'Band ' + (b + 1) + ' on');
    const f = el('div', 'fader gain');
    f.id = 'eq' + (b + 1) + '-gain';
    const txt = el('div', 'lcd value small', '–');
    col.append(pick, on, f, txt);
    bandsHost.appendChild(col);
    const param = 'eq' + (b + 1) + '.gain';
    const fd = fader(f, {
      list: () => choices(param, settingsOf()),
      index: () => paramIndex(param),
      zero: 0,
      change: c => {
        txt.textContent = c.text;
        edit(param, c);
      },
      enabled: editable,
      touched: () => {
        selectBand(b);
        showStatus(statusLabel(param), paramText(param));
      },
    });
    pick.addEventListener('click', () => selectBand(b));
    on.addEventListener('click', () => {
      if (!editable()) return;
      editWord('eq' + (b + 1) + '.on', isOn(settingsOf()['eq' + (b + 1) + '.on']) ? 'off' : 'on');
    });
    bandControls.push({ col: col, pick: pick, on: on, fader: fd, text: txt });
  }

  const detailFreq = paramStepper($('band-freq'), () => 'eq' + (state.band + 1) + '.freq', 'Frequency');
  const detailQ = paramStepper($('band-q'), () => 'eq' + (state.band + 1) + '.q', 'Q');
  const delay = paramStepper($('delay'), 'delay', 'Delay');
  const hipassFreq = paramStepper($('hipass-freq'), 'xover.freq', 'High pass frequency');
  const group = stepper($('group'), {
    name: 'Group',
    list: () => choices('group', {}),
    index: () => {
      const s = current();
      return s ? s.group : -1;
    },
    text: () => {
      const s = current();
      return s ? String(s.group) : '';
    },
    change: c => {
      const s = current();
      if (!s) return;
      showStatus('GROUP:', c.text);
      send('group', { id: s.id, group: c.num }, r => {
        if (!r.error && state.speakers.has(r.id)) state.speakers.get(r.id).group = r.group;
        renderList();
        group.update();
      });
    },
    enabled: editable,
    touched: () => showStatus('GROUP:', String((current() || {}).group)),
  });
  const level = fader($('level'), {
    list: () => choices('level', settingsOf()),
    index: () => paramIndex('level'),
    change: c => {
      $('level-text').textContent = c.text;
      edit('level', c);
    },
    enabled: editable,
    touched: () => showStatus('MASTER LEVEL:', paramText('level')),
  });

  $('band-on').addEventListener('click', () => {
    const p = 'eq' + (state.band + 1) + '.on';
    if (editable()) editWord(p, isOn(settingsOf()[p]) ? 'off' : 'on');
  });
  $('hipass-on').addEventListener('click', () => {
    if (editable()) editWord('xover.on', isOn(settingsOf()['xover.on']) ? 'off' : 'on');
  });
  $('mute').addEventListener('click', () => {
    const s = current();
    if (s && editable()) setMode('mute', s.mode !== 'muted');
  });
  $('solo').addEventListener('click', () => {
    const s = current();
    if (s && editable()) setMode('solo', s.mode !== 'soloed');
  });
  $('link').addEventListener('click', () => {
    state.link = !state.link;
    localStorage.setItem('trx.link', state.link ? '1' : '0');
    showStatus('LINK:', state.link ? 'on' : 'off');
    renderHead();
    renderList();
  });
  for (const set of ['A', 'B']) {
    $('ab-' + set.toLowerCase()).addEventListener('click', () => {
      const s = current();
      if (state.conn !== 'live' || !s) return;
      showStatus('A/B:', set);
      send('compare', { id: s.id, set: set }, r => {
        if (!r.error) s.ab = r.set || set;
        renderHead();
      });
    });
  }
  $('store').addEventListener('click', () => {
    const s = current();
    if (!s || !editable()) return;
    const who = state.link ? 'group ' + s.group : 'ID ' + s.id + (s.name ? ' (' + s.name + ')' : '');
    ask('Store the settings of ' + who + ' in the loudspeaker' + (state.link ? 's' : '') + '?', () => {
      send('store', { target: target() }, r => {
        if (!r.error) showStatus('STORED:', r.stored || who);
      });
    });
  });

  function ask(text, yes) {
    $('dialog-text').textContent = text;
    $('dialog').hidden = false;
    $('dialog-yes').onclick = () => {
      $('dialog').hidden = true;
      yes();
    };
    $('dialog-no').onclick = () => {
      $('dialog').hidden = true;
    };
  }

  function selectBand(b) {
    if (state.band === b) return;
    state.band = b;
    renderBands();
    renderDetail();
    drawGraph();
  }

  // ---- Rendering ------------------------------------------------------------

  function setConn(c) {
    state.conn = c;
    renderConn();
  }

  function showBanner(text, kind, href) {
    const b = $('banner');
    b.textContent = '';
    if (href) {
      const a = el('a', '', text);
      a.href = href;
      b.appendChild(a);
    } else {
      b.textContent = text;
    }
    b.dataset.kind = kind;
    b.hidden = false;
  }

  function renderConn() {
    document.body.dataset.conn = state.conn;
    document.body.dataset.line = state.line;
    const box = $('link-state');
    let look = state.conn;
    let text = { connecting: 'CONNECTING', live: 'ONLINE', down: 'OFFLINE', unpaired: 'NOT PAIRED' }[state.conn];
    if ((state.conn === 'live' || state.conn === 'down') && state.line === 'lost') {
      look = 'lost';
      text = 'LINE LOST';
    }
    box.dataset.state = look;
    $('conn-text').textContent = text;
    $('port').textContent = state.port || '—';
    if (state.conn === 'live') {
      if (state.line === 'lost') {
        const why = state.lineEvent === 'lost' ? 'LINE LOST' : state.lineEvent.toUpperCase();
        showBanner(why + (state.port ? ': ' + state.port : '') + ' · WAITING FOR IT TO COME BACK', 'lost');
      } else {
        $('banner').hidden = true;
      }
    }
    document.body.classList.toggle('frozen', !(state.conn === 'live' && state.line !== 'lost'));
    renderOffline();
  }

  function lamp(cls, on, title) {
    const l = el('span', 'lamp ' + cls + (on ? ' lit' : ''));
    l.title = title;
    return l;
  }

  function renderList() {
    const list = $('speaker-list');
    list.textContent = '';
    const cur = current();
    for (const id of state.order) {
      const s = state.speakers.get(id);
      const li = el('li', 'speaker');
      li.dataset.id = String(id);
      li.dataset.mode = s.mode;
      li.dataset.answering = s.answering ? 'yes' : 'no';
      if (id === state.current) li.classList.add('current');
      else if (state.link && cur && s.group === cur.group) li.classList.add('linked');
      if (!s.answering) li.classList.add('silent');
      const pick = el('button', 'pick');
      pick.setAttribute('aria-label', 'ID ' + id + ' ' + s.name);
      const idBox = el('span', 'lcd sid', 'ID ' + id);
      const name = el('span', 'sname', s.name || '(no name)');
      const model = MODELS[s.model];
      const grp = el('span', 'sgroup', 'GROUP ' + s.group + (model ? ' · ' + model : ''));
      const lamps = el('span', 'lamps');
      const tl = s.temperatureLamp;
      const temp = el('span', 'lamp-box');
      temp.append(lamp('temp ' + (tl || 'none'), !!tl, 'Temperature'), el('span', 'lamp-cap', 'TEMP'));
      const prot = el('span', 'lamp-box');
      prot.append(lamp('prot', s.protection === true, 'Protection'), el('span', 'lamp-cap', 'PROT'));
      const ans = el('span', 'lamp-box');
      ans.append(lamp('ans', s.answering, 'Answering'), el('span', 'lamp-cap', s.answering ? 'ON LINE' : 'SILENT'));
      lamps.append(ans, temp, prot);
      pick.append(idBox, name, grp, lamps);
      pick.addEventListener('click', () => choose(id));
      const m = el('button', 'key mute small', 'M');
      m.setAttribute('aria-label', 'Mute ID ' + id);
      m.setAttribute('aria-pressed', String(s.mode === 'muted'));
      m.addEventListener('click', () => {
        if (state.conn === 'live') setModeOf('mute', id, s.mode !== 'muted');
      });
      const so = el('button', 'key solo small', 'S');
      so.setAttribute('aria-label', 'Solo ID ' + id);
      so.setAttribute('aria-pressed', String(s.mode === 'soloed'));
      so.addEventListener('click', () => {
        if (state.conn === 'live') setModeOf('solo', id, s.mode !== 'soloed');
      });
      const keys = el('span', 'skeys');
      keys.append(m, so);
      li.append(pick, keys);
      list.appendChild(li);
    }
    $('no-speakers').hidden = state.order.length > 0 || state.conn !== 'live';
  }

  function choose(id) {
    if (state.current === id) return;
    state.current = id;
    localStorage.setItem('trx.current', String(id));
    curve = null;
    renderAll();
    getSpeaker(id);
    askCurve();
  }

  function renderHead() {
    const s = current();
    $('cur-id').textContent = s ? 'ID ' + s.id : 'ID –';
    $('cur-name').textContent = s ? s.name + '  ·  GROUP ' + s.group : '';
    $('link').setAttribute('aria-pressed', String(state.link));
    const ab = s ? s.ab : 'A';
    $('ab-a').setAttribute('aria-pressed', String(ab === 'A'));
    $('ab-b').setAttribute('aria-pressed', String(ab === 'B'));
    group.update();
  }

  function renderOffline() {
    const s = current();
    const off = $('offline');
    off.hidden = !s || s.answering;
    if (s && !s.answering) off.textContent = 'ID ' + s.id + ' IS NOT ANSWERING';
    $('editor').classList.toggle('silent', !!s && !s.answering);
  }

  function renderMuteSolo() {
    const s = current();
    $('mute').setAttribute('aria-pressed', String(!!s && s.mode === 'muted'));
    $('solo').setAttribute('aria-pressed', String(!!s && s.mode === 'soloed'));
  }

  function renderBands() {
    const set = settingsOf();
    bandControls.forEach((c, b) => {
      c.pick.setAttribute('aria-pressed', String(b === state.band));
      c.col.classList.toggle('selected', b === state.band);
      const on = isOn(set['eq' + (b + 1) + '.on']);
      c.on.setAttribute('aria-pressed', String(on));
      c.col.classList.toggle('off', !on);
      c.fader.update();
      if (!c.fader.held()) c.text.textContent = paramText('eq' + (b + 1) + '.gain') || '–';
    });
  }

  function renderDetail() {
    const b = state.band;
    const set = settingsOf();
    $('detail-caption').textContent = 'BAND ' + (b + 1);
    const onParam = 'eq' + (b + 1) + '.on';
    $('band-on').setAttribute('aria-pressed', String(isOn(set[onParam])));
    const types = $('band-type');
    types.textContent = '';
    const typeParam = 'eq' + (b + 1) + '.type';
    const now = set[typeParam] ? String(set[typeParam].value).trim() : '';
    for (const t of BAND_TYPES[b]) {
      const k = el('button', 'key type', TYPE_KEYS[t]);
      k.setAttribute('aria-label', t);
      k.setAttribute('aria-pressed', String(now === t));
      if (BAND_TYPES[b].length > 1) {
        k.addEventListener('click', () => {
          if (editable() && now !== t) editWord(typeParam, t);
        });
      } else {
        k.disabled = true;
      }
      types.appendChild(k);
    }
    detailFreq.update();
    detailQ.update();
  }

  function renderMaster() {
    const set = settingsOf();
    level.update();
    $('level-text').textContent = paramText('level') || '–';
    delay.update();
    $('hipass-on').setAttribute('aria-pressed', String(isOn(set['xover.on'])));
    hipassFreq.update();
    renderMuteSolo();
  }

  function renderEditor() {
    renderHead();
    renderOffline();
    renderBands();
    renderDetail();
    renderMaster();
    drawGraph();
  }

  function renderParam(param) {
    if (/^eq\d\./.test(param)) {
      renderBands();
      renderDetail();
      drawGraph();
    } else {
      renderMaster();
    }
  }

  function renderAll() {
    renderConn();
    renderList();
    renderEditor();
  }

  let statusTimer = null;
  function showStatus(label, text) {
    $('status-1').textContent = label;
    $('status-2').textContent = text || '\u00a0';
    clearTimeout(statusTimer);
  }

  // ---- The response graph -----------------------------------------------------

  const canvas = $('graph');
  const DB_TOP = 18;
  const DB_BOTTOM = -30;

  function drawGraph() {
    const ratio = window.devicePixelRatio || 1;
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
    if (!w || !h) return;
    if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
      canvas.width = Math.round(w * ratio);
      canvas.height = Math.round(h * ratio);
    }
    const g = canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.fillStyle = '#0a160e';
    g.fillRect(0, 0, w, h);
    const left = 30;
    const right = w - 6;
    const top = 6;
    const bottom = h - 16;
    const x = f => left + (Math.log10(f / 20) / 3) * (right - left);
    const y = db => top + (DB_TOP - db) / (DB_TOP - DB_BOTTOM) * (bottom - top);
    g.font = '10px "DejaVu Sans", sans-serif';
    g.lineWidth = 1;
    for (const f of [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]) {
      g.strokeStyle = f === 1000 || f === 100 || f === 10000 ? '#2f6a3c' : '#1e4428';
      g.beginPath();
      g.moveTo(Math.round(x(f)) + 0.5, top);
      g.lineTo(Math.round(x(f)) + 0.5, bottom);
      g.stroke();
      g.fillStyle = '#4e9a5e';
      g.textAlign = f === 20 ? 'left' : f === 20000 ? 'right' : 'center';
      g.fillText(f >= 1000 ? f / 1000 + 'k' : String(f), x(f), h - 4);
    }
    g.textAlign = 'right';
    for (let db = DB_BOTTOM; db <= DB_TOP; db += 6) {
      g.strokeStyle = db === 0 ? '#3f8a50' : '#1e4428';
      g.beginPath();
      g.moveTo(left, Math.round(y(db)) + 0.5);
      g.lineTo(right, Math.round(y(db)) + 0.5);
      g.stroke();
      g.fillStyle = '#4e9a5e';
      g.fillText((db > 0 ? '+' : '') + db, left - 4, y(db) + 3);
    }
    const s = current();
    if (!curve || !s || curve.id !== s.id) return;
    g.save();
    g.beginPath();
    g.rect(left, top, right - left, bottom - top);
    g.clip();
    const line = (values, colour, width) => {
      if (!values.length) return;
      g.strokeStyle = colour;
      g.lineWidth = width;
      g.lineJoin = 'round';
      g.beginPath();
      values.forEach((v, i) => {
        const f = curve.frequencies[i];
        const yy = y(Number.isFinite(v) ? Math.max(DB_BOTTOM - 10, v) : 0);
        if (i === 0) g.moveTo(x(f), yy);
        else g.lineTo(x(f), yy);
      });
      g.stroke();
    };
    line(curve.total, 'rgba(236,160,40,0.75)', 1.5);
    g.shadowColor = 'rgba(120,255,120,0.6)';
    g.shadowBlur = 6;
    line(curve.eq, '#78ff78', 2);
    g.shadowBlur = 0;
    // The markers of the bands that are on, where the curve passes them.
    const set = s.settings;
    for (let b = 0; b < 6; ++b) {
      if (!isOn(set['eq' + (b + 1) + '.on']) || !set['eq' + (b + 1) + '.freq']) continue;
      const f = Number(set['eq' + (b + 1) + '.freq'].value);
      let k = 0;
      while (k < curve.frequencies.length - 1 && curve.frequencies[k] < f) ++k;
      const v = curve.eq[k];
      const cx = x(f);
      const cy = y(Number.isFinite(v) ? Math.max(DB_BOTTOM + 3, Math.min(DB_TOP - 3, v)) : 0);
      g.fillStyle = b === state.band ? '#eca028' : '#2a5a34';
      g.strokeStyle = b === state.band ? '#ffe0a0' : '#78ff78';
      g.lineWidth = 1;
      g.beginPath();
      g.arc(cx, cy, 8, 0, 2 * Math.PI);
      g.fill();
      g.stroke();
      g.fillStyle = b === state.band ? '#1a1b1e' : '#c8ffc8';
      g.textAlign = 'center';
      g.font = 'bold 10px "DejaVu Sans", sans-serif';
      g.fillText(String(b + 1), cx, cy + 3.5);
    }
    g.restore();
    g.fillStyle = '#78ff78';
    g.textAlign = 'left';
    g.font = 'bold 10px "DejaVu Sans", sans-serif';
    g.fillText('EQ', left + 6, top + 12);
    g.fillStyle = '#eca028';
    g.fillText('TOTAL', left + 28, top + 12);
  }

  if (window.ResizeObserver) new ResizeObserver(() => drawGraph()).observe(canvas);
  window.addEventListener('resize', () => renderEditor());

  // What the page shows, for the tests that drive it.
  window.trxRemote = { state: state, curve: () => curve, connections: () => connections };

  renderAll();
  connect();
})();
