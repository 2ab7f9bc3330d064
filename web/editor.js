// SPDX-License-Identifier: MIT
// The template editor: asks the camera's quillmark.cgi what a template
// gives while one types, and offers the codes this camera can serve.
// All state lives in `state`; render() draws the page from it.
'use strict';

(() => {
  const CGI = 'cgi-bin/quillmark.cgi';
  const DEBOUNCE_MS = 150;
  // quillmark.cgi answers no longer query; busybox httpd, the camera's web
  // server, refuses a longer request line ("GET /path?query HTTP/1.1")
  // itself, before the CGI sees it.
  const CGI_QUERY = 8192;
  const SERVER_LINE = 8194;
  const EXAMPLES = ['event', 'event_id', 'trigger', 'window', 'video_source', 'user_string',
                    'time'];
  const KINDS = {
    literal: 'literal text',
    strftime: 'time code',
    escape: '# code',
    code: '# code',
    copied: 'copied: no such code',
    ends: 'ends the template',
  };
  const SEVERITIES = ['error', 'warning', 'note'];
  const PLACES_SHOWN = 6; // place buttons of one message; the rest are counted

  const $ = (id) => document.getElementById(id);
  const field = $('template');

  const state = {
    template: field.value,
    examples: {},
    size: '',
    invalid: null,        // the example or size field whose value is not valid
    cursorPlaced: false,  // a code goes before the file extension until then
    cursor: { start: 0, end: 0 },
    inFlight: false,      // at most one preview request at a time
    shown: null,          // what the camera said to the last query: {query, kind, ...}
    checked: null,        // the last preview answer, with the template and size it is about
    focusedPiece: -1,
    focusedSpan: null,    // {start, end} of a message place under the pointer or focus
    catalogue: null,
    catalogueQuery: null, // the query `catalogue` answers
    catalogueAsked: null, // the last query asked for, answered or not
    catalogueInFlight: false,
    catalogueError: '',
    filter: '',
  };

  // An element with attributes and text children; text only via textContent.
  function el(tag, attributes = {}, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes)) {
      if (name === 'text') node.textContent = value;
      else if (name === 'className') node.className = value;
      else node.setAttribute(name, value);
    }
    for (const child of children) node.append(child);
    return node;
  }

  function plural(n, word) {
    return `${n} ${word}${n === 1 ? '' : 's'}`;
  }

  // ---- questions to the camera ----

  function exampleQuery(op) {
    const query = new URLSearchParams({ op });
    for (const name of EXAMPLES) {
      // An empty event name is a context too: the catalogue then has examples.
      if (state.examples[name] || name === 'event') query.set(name, state.examples[name] || '');
    }
    return query;
  }

  // The preview query for the state, or null when there is nothing to ask.
  function previewQuery() {
    if (state.template === '' || state.invalid) return null;
    const query = exampleQuery('preview');
    query.set('template', state.template);
    if (state.size !== '') query.set('size', state.size);
    return query.toString();
  }

  function codesQuery() {
    return state.invalid && state.invalid.id !== 'size' ? null : exampleQuery('codes').toString();
  }

  // The request line the web server reads for a query.
  function requestLine(query) {
    return `GET ${new URL(CGI, document.baseURI).pathname}?${query} HTTP/1.1`;
  }

  function tooLong(query) {
    return query.length > CGI_QUERY || requestLine(query).length > SERVER_LINE;
  }

  // What the camera said: an answer, or why there is none. A body that is
  // not JSON comes from the web server itself, which refused the request.
  async function ask(query) {
    let response;
    try {
      response = await fetch(`${CGI}?${query}`, { cache: 'no-store' });
    } catch (e) {
      return { query, kind: 'offline' };
    }
    const status = `${response.status} ${response.statusText}`.trim();
    let body = null;
    if ((response.headers.get('Content-Type') || '').startsWith('application/json')) {
      body = await response.json().catch(() => null);
    }
    if (body === null) return { query, kind: 'server', status };
    if (response.ok) return { query, kind: 'answer', answer: body };
    return { query, kind: response.status >= 500 ? 'failed' : 'refused', status,
             error: body.error || status, parameter: body.parameter || '' };
  }

  let timer = 0;
  function schedule() {
    clearTimeout(timer);
    timer = setTimeout(() => { requestPreview(); requestCatalogue(); }, DEBOUNCE_MS);
  }

  // One request in flight; when it returns and the template has changed
  // meanwhile, its answer is dropped and the current one is asked for, so
  // the name shown is always the answer to what the page shows.
  async function requestPreview() {
    const query = previewQuery();
    if (state.inFlight || query === null || tooLong(query) ||
        (state.shown && state.shown.query === query)) {
      render();
      return;
    }
    state.inFlight = true;
    const said = await ask(query);
    state.inFlight = false;
    if (query === previewQuery()) {
      said.template = state.template;
      said.size = state.size;
      // The lists are drawn anew: what was under the pointer is gone.
      Object.assign(state, { shown: said, focusedSpan: null, focusedPiece: -1 });
      if (said.kind === 'answer') state.checked = said;
      render();
    } else {
      requestPreview();
    }
  }

  async function requestCatalogue() {
    const query = codesQuery();
    if (state.catalogueInFlight || query === null || query === state.catalogueAsked) {
      renderCatalogue();
      return;
    }
    state.catalogueInFlight = true;
    state.catalogueAsked = query;
    const said = await ask(query);
    state.catalogueInFlight = false;
    if (said.kind === 'answer') {
      Object.assign(state, { catalogue: said.answer, catalogueQuery: query, catalogueError: '' });
    } else {
      state.catalogueError = said.error || (said.kind === 'offline' ? 'no answer from the camera'
        : `the web server answered ${said.status}`);
    }
    if (query !== codesQuery()) requestCatalogue();
    renderCatalogue();
  }

  // ---- the template field ----

  // Before a file extension at the end (".jpg"), else at the end: where a
  // code goes while no cursor has been placed.
  function beforeExtension(text) {
    const extension = /(?<![%#])\.[A-Za-z0-9]{1,8}$/.exec(text);
    return extension ? extension.index : text.length;
  }

  // Inserts a code at the cursor (over a selection), or before the file
  // extension when none was placed. A code that takes a number gets 1.
  // Focus stays where it is, so that the next code is one key away.
  function insertCode(code, takesNumber) {
    const at = state.cursorPlaced ? state.cursor
      : { start: beforeExtension(field.value), end: beforeExtension(field.value) };
    const text = takesNumber ? `${code}1` : code;
    field.setRangeText(text, at.start, at.end, 'end');
    const end = at.start + text.length;
    field.setSelectionRange(end, end);
    Object.assign(state, { template: field.value, cursorPlaced: true,
                           cursor: { start: end, end } });
    $('announce').textContent = `${text} inserted at position ${at.start + 1}` +
      (takesNumber ? '; the 1 is the number of the sensor or fan' : '');
    schedule();
    render();
    showSpan(at.start, end);
  }

  function rememberCursor() {
    Object.assign(state, { cursorPlaced: true,
                           cursor: { start: field.selectionStart, end: field.selectionEnd } });
  }

  function syncMirror() {
    $('mirror').scrollLeft = field.scrollLeft;
  }

  // Scrolls the field so that the marked span is in view.
  function scrollToMarked() {
    const marked = $('mirror').querySelectorAll('.focused');
    if (marked.length === 0) return;
    const first = marked[0];
    const last = marked[marked.length - 1];
    const margin = 24;
    const left = first.offsetLeft;
    const right = last.offsetLeft + last.offsetWidth;
    const view = field.clientWidth;
    if (left < field.scrollLeft + margin) field.scrollLeft = Math.max(0, left - margin);
    else if (right > field.scrollLeft + view - margin) field.scrollLeft = right - view + margin;
    syncMirror();
  }

  // Marks a span of the template (a message's place) and scrolls it into view.
  function showSpan(start, end) {
    state.focusedSpan = { start, end };
    renderMirror();
    scrollToMarked();
  }

  function hideSpan() {
    state.focusedSpan = null;
    renderMirror();
  }

  function selectInField(start, end) {
    field.focus();
    field.setSelectionRange(start, end);
    rememberCursor();
    showSpan(start, end);
  }

  // One tab stop for a long row of controls (the pieces, the messages' places,
  // the catalogue's codes): the arrow keys, Home and End move within it, so
  // the keyboard gets past it in one step; `more` handles other keys. The
  // returned function marks the stop again after the row is redrawn.
  function oneTabStop(box, selector, more) {
    let stop = 0;
    const items = () => [...box.querySelectorAll(selector)].filter((i) => !i.closest('[hidden]'));
    const mark = () => items().forEach((item, i) => {
      item.tabIndex = i === stop ? 0 : -1;
    });
    box.addEventListener('focusin', (event) => {
      const at = items().indexOf(event.target);
      if (at >= 0 && at !== stop) { stop = at; mark(); }
    });
    box.addEventListener('keydown', (event) => {
      const list = items();
      const at = list.indexOf(event.target);
      if (at < 0) return;
      const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1,
                   Home: 0, End: list.length - 1 }[event.key] ?? (more ? more(event, list, at) : -1);
      if (to === undefined || to < 0) return;
      event.preventDefault();
      list[Math.max(0, Math.min(list.length - 1, to))].focus();
    });
    return () => {
      stop = Math.max(0, Math.min(stop, items().length - 1));
      mark();
    };
  }

  // Typing a code's letters jumps to it: "#TC", "TC" or "tc" reach #TC.
  // Keys typed within a moment of each other add up; a key that makes the
  // letters match nothing starts them anew.
  let typed = '';
  let typedAt = 0;
  function findTyped(codes, at, letters) {
    const order = [...codes.keys()].map((k) => (at + (letters.length > 1 ? 0 : 1) + k) %
                                        codes.length);
    const lower = letters.toLowerCase();
    const tests = [(c) => c.startsWith(letters), (c) => c.slice(1).startsWith(letters),
                   (c) => c.toLowerCase().startsWith(lower),
                   (c) => c.slice(1).toLowerCase().startsWith(lower)];
    for (const test of tests) {
      const found = order.find((k) => test(codes[k]));
      if (found !== undefined) return found;
    }
    return undefined;
  }
  function typeAhead(event, list, at) {
    if (event.key.length !== 1 || event.key === ' ' || event.ctrlKey || event.metaKey ||
        event.altKey) return -1;
    const codes = list.map((b) => b.dataset.code);
    typed = event.timeStamp - typedAt < 800 ? typed + event.key : event.key;
    typedAt = event.timeStamp;
    let found = findTyped(codes, at, typed);
    if (found === undefined && typed !== event.key) {
      typed = event.key;
      found = findTyped(codes, at, typed);
    }
    return found ?? at;
  }

  // Page Down and Page Up: the first code of the next or this (or the
  // previous) group.
  function groupKeys(event, list, at) {
    const groupOf = (b) => b.closest('section.group');
    const firsts = list.filter((b, i) => i === 0 || groupOf(list[i - 1]) !== groupOf(b));
    const mine = firsts.filter((b) => list.indexOf(b) <= at).length - 1;
    if (event.key === 'PageDown') return list.indexOf(firsts[Math.min(mine + 1, firsts.length - 1)]);
    if (event.key === 'PageUp') {
      const back = list.indexOf(firsts[mine]) === at ? Math.max(0, mine - 1) : mine;
      return list.indexOf(firsts[back]);
    }
    return typeAhead(event, list, at);
  }

  const markPieceStop = oneTabStop($('pieces'), '.piece');
  const markPlaceStop = oneTabStop($('messages'), 'button.at');
  const markNoteStop = oneTabStop($('note-list'), 'button.at');
  const markCodeStop = oneTabStop($('catalogue'), 'button.code', groupKeys);

  // ---- drawing ----

  // What the name area shows for the state: the answer to the query now
  // shown, or why there is none.
  function currentView() {
    if (state.template === '') return { kind: 'empty' };
    if (state.invalid) return { kind: 'invalid' };
    const query = previewQuery();
    if (tooLong(query)) return { kind: 'too-long', line: requestLine(query).length, query };
    if (state.shown && state.shown.query === query) return state.shown;
    return { kind: 'pending', previous: state.shown };
  }

  function fieldLabel(id) {
    const input = $(id);
    return input && input.labels.length ? input.labels[0].textContent.replace(/[:(].*/, '').trim()
      : id;
  }

  function goToField(id) {
    if ($('examples').contains($(id))) $('examples').open = true;
    $(id).focus();
  }

  function statusOf(view) {
    const go = (id) => {
      const button = el('button', { type: 'button', className: 'go', text: 'Go to the field' });
      button.addEventListener('click', () => goToField(id));
      return button;
    };
    switch (view.kind) {
      case 'empty':
        return ['An empty template gives an empty name.'];
      case 'invalid':
        return [`No name: ${fieldLabel(state.invalid.id)} is not valid` +
                (state.invalid.hint ? ` (${state.invalid.hint}).` : '.'), ' ',
                go(state.invalid.id)];
      case 'too-long':
        return [`No name: the request would be ${view.line} bytes long, and the camera's web ` +
                `server takes at most ${SERVER_LINE} (quillmark.cgi ${CGI_QUERY} of query). ` +
                'Shorten the template or the example values.'];
      case 'pending':
        return ['Asking the camera…'];
      case 'offline':
        return ['No name: no answer from the camera (its web server cannot be reached).'];
      case 'server':
        return [`No name: the camera's web server refused the request (${view.status}) before ` +
                'quillmark.cgi saw it.'];
      case 'failed':
        return [`No name: the camera could not answer (${view.status}): ${view.error}.`];
      case 'refused': {
        const own = view.parameter && $(view.parameter) && view.parameter !== 'template';
        return [`No name: the camera refused the request: ${view.error}.`,
                ...(own ? [' ', go(view.parameter)] : [])];
      }
      default:
        return [];
    }
  }

  function renderAnswer() {
    const view = currentView();
    const box = $('answer');
    const name = $('name');
    const shown = view.kind === 'answer' ? view
      : view.kind === 'pending' && view.previous && view.previous.kind === 'answer'
        ? view.previous : null;
    box.dataset.state = view.kind;
    box.setAttribute('aria-busy', view.kind === 'pending' ? 'true' : 'false');
    const p = shown ? shown.answer : null;
    name.textContent = p ? p.name : '';
    name.className = !p ? '' : view.kind === 'pending' ? 'stale' : p.fits ? '' : 'cut';
    let status = statusOf(view);
    if (view.kind === 'answer') {
      status = [p.fits ? `Fits in ${plural(p.size, 'byte')}.`
        : `Does not fit in ${plural(p.size, 'byte')}: the library leaves the text shown.`];
    }
    $('status').replaceChildren(...status);
    renderNext(p, view.kind);
    const longest = $('longest');
    longest.textContent = p ? `Longest possible name: ${p.longest.unbounded ? 'at least ' : ''}` +
      `${plural(p.longest.bytes, 'byte')}` +
      (p.longest.unbounded ? ' (a text from outside has no fixed length).' : '.') : '';
    for (const id of ['template', 'size', ...EXAMPLES]) {
      const wrong = (view.kind === 'refused' && view.parameter === id) ||
        (view.kind === 'invalid' && state.invalid.id === id);
      if (wrong) $(id).setAttribute('aria-invalid', 'true');
      else $(id).removeAttribute('aria-invalid');
    }
  }

  // The next images of the event, as an action program names them.
  function renderNext(p, kind) {
    const next = $('next');
    if (!p || !p.next || !p.fits || kind !== 'answer') {
      next.replaceChildren();
      return;
    }
    if (p.next.every((n) => n === p.name)) {
      next.textContent = 'The next images get the same name: the template has no sequence ' +
        'number (#s, #S), so only another capture time tells them apart.';
      return;
    }
    next.replaceChildren('Next images: ', ...p.next.flatMap((n, i) => [
      i ? ', ' : '', el('code', { text: shortened(n, p.name), title: n })]));
  }

  // A next name without what it shares with the name above it (up to a
  // "_", "-" or "." before their first difference): "…_00002.jpg".
  function shortened(name, first) {
    let same = 0;
    while (same < name.length && name[same] === first[same]) same++;
    const cut = Math.max(name.lastIndexOf('_', same), name.lastIndexOf('-', same),
                         name.lastIndexOf('.', same));
    return cut >= 8 ? `…${name.slice(cut)}` : name;
  }

  // The last answer, when it is about the template and size shown: pieces
  // and messages depend on nothing else.
  function checked() {
    const c = state.checked;
    return c && c.template === state.template && c.size === state.size ? c.answer : null;
  }

  // A piece as the field shows it. Its code holds the template's bytes, so
  // a code that ends inside a character (#TC and the first byte of "Ä")
  // would show a stray byte there: the field's own characters between its
  // positions read right, and the piece's description says it splits one.
  function pieceText(piece) {
    return state.template.slice(piece.start, piece.end) || piece.code;
  }

  // Keeps a shown tooltip inside the window.
  function placeTip(tip) {
    tip.style.left = '0px';
    const box = tip.getBoundingClientRect();
    const room = document.documentElement.clientWidth - 4;
    let shift = Math.min(0, room - box.right);
    shift = Math.max(shift, 4 - box.left);
    tip.style.left = `${shift}px`;
  }

  function renderPieces() {
    const list = $('pieces');
    const answer = checked();
    const pieces = answer ? answer.pieces : [];
    list.replaceChildren(...pieces.map((piece, i) => {
      const tip = el('span', {
        className: 'tip', role: 'tooltip', id: `piece-tip-${i}`,
        text: `${KINDS[piece.kind] || piece.kind}: ${piece.shows}` +
          (piece.splits_character ? ' (it splits a character)' : ''),
      });
      const item = el('li', {
        className: `piece kind-${piece.kind}`,
        'aria-describedby': tip.id, 'data-start': piece.start, 'data-end': piece.end,
      }, el('code', { text: pieceText(piece) }), tip);
      const show = () => {
        item.classList.add('open');
        placeTip(tip);
        state.focusedPiece = i;
        showSpan(piece.start, piece.end);
      };
      const hide = () => {
        item.classList.remove('open');
        state.focusedPiece = -1;
        hideSpan();
      };
      item.addEventListener('mouseenter', show);
      item.addEventListener('focus', show);
      item.addEventListener('mouseleave', () => { if (document.activeElement !== item) hide(); });
      item.addEventListener('blur', hide);
      item.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') selectInField(piece.start, piece.end);
      });
      return item;
    }));
    markPieceStop();
  }

  // Positions counting from 1, as `quillmark check` shows them.
  function place(at) {
    if (at.start === at.end) return 'whole template';
    const first = at.start + 1;
    return at.end - at.start === 1 ? `position ${first}` : `positions ${first}–${at.end}`;
  }

  function messageItem(m) {
    const severity = SEVERITIES.includes(m.severity) ? m.severity : 'warning';
    const positions = m.positions && m.positions.length ? m.positions
      : [{ start: m.start, end: m.end }];
    const places = positions.slice(0, PLACES_SHOWN).map((at, k) => {
      const button = el('button', { type: 'button', className: 'at',
                                    text: k === 0 ? place(at) : place(at).replace(/^\S+ /, ''),
                                    'data-start': at.start, 'data-end': at.end });
      if (at.start === at.end) {
        button.disabled = true;
        return button;
      }
      button.addEventListener('click', () => selectInField(at.start, at.end));
      button.addEventListener('mouseenter', () => showSpan(at.start, at.end));
      button.addEventListener('focus', () => showSpan(at.start, at.end));
      button.addEventListener('mouseleave', hideSpan);
      button.addEventListener('blur', hideSpan);
      return button;
    });
    const more = positions.length - places.length;
    return el('li', { className: `message ${severity}` },
              el('span', { className: 'severity', text: severity }), ' ', ...places,
              more > 0 ? el('span', { className: 'more', text: `and ${more} more` }) : '', ' ',
              el('span', { className: 'text', text: m.message }));
  }

  // Errors and warnings first, by place; notes (true of every value from
  // outside) quiet and folded below them.
  function renderMessages() {
    const answer = checked();
    const messages = answer ? [...answer.warnings] : [];
    const rank = (m) => Math.max(0, SEVERITIES.indexOf(m.severity));
    messages.sort((a, b) => rank(a) - rank(b) || a.start - b.start);
    const loud = messages.filter((m) => m.severity !== 'note');
    const notes = messages.filter((m) => m.severity === 'note');
    const count = (severity) => messages.filter((m) => m.severity === severity).length;
    const list = $('messages');
    if (!answer) {
      list.replaceChildren(el('li', { className: 'waiting',
                                      text: 'Shown when the camera has answered for this template.' }));
    } else if (loud.length === 0) {
      list.replaceChildren(el('li', { className: 'none', text: 'Nothing to fix.' }));
    } else list.replaceChildren(...loud.map(messageItem));
    $('counts').textContent = answer ? `(${[plural(count('error'), 'error'),
      plural(count('warning'), 'warning'), plural(count('note'), 'note')].join(', ')})` : '';
    $('notes').hidden = notes.length === 0;
    $('notes-summary').textContent = plural(notes.length, 'note');
    $('note-list').replaceChildren(...notes.map(messageItem));
    markPlaceStop();
    markNoteStop();
  }

  // The field's text behind it, with the places of errors and warnings
  // marked and the span under the pointer or focus highlighted.
  function renderMirror() {
    const text = state.template;
    const marks = new Array(text.length + 1).fill(0);
    const cuts = new Set([0, text.length]);
    const flag = (start, end, bit) => {
      for (let i = start; i < end && i < text.length; i++) marks[i] |= bit;
      cuts.add(Math.min(start, text.length));
      cuts.add(Math.min(end, text.length));
    };
    const answer = checked();
    if (answer) {
      for (const m of answer.warnings) {
        if (m.severity === 'note') continue;
        for (const at of m.positions || [m]) flag(at.start, at.end, m.severity === 'error' ? 2 : 1);
      }
    }
    if (state.focusedSpan) flag(state.focusedSpan.start, state.focusedSpan.end, 4);
    const points = [...cuts].sort((a, b) => a - b);
    const parts = [];
    for (let k = 0; k + 1 < points.length; k++) {
      const [from, to] = [points[k], points[k + 1]];
      const piece = text.slice(from, to);
      const bits = marks[from];
      if (bits === 0) parts.push(piece);
      else {
        parts.push(el(bits & 3 ? 'mark' : 'span', {
          className: [bits & 2 ? 'error' : bits & 1 ? 'warning' : '', bits & 4 ? 'focused' : '']
            .join(' ').trim(), text: piece }));
      }
    }
    parts.push(' ');
    $('mirror').replaceChildren(...parts);
    syncMirror();
  }

  // The catalogue, drawn anew for each answer; the filter hides rows.
  let drawnCatalogue = null;
  function drawCatalogue() {
    const box = $('catalogue');
    const focused = box.contains(document.activeElement) ? document.activeElement.id : '';
    drawnCatalogue = state.catalogue;
    const groups = state.catalogue.groups.map((group) => {
      const codes = group.codes.filter((c) => c.state !== 'withheld');
      if (codes.length === 0) return null;
      const heading = el('h3', { text: group.theme });
      const items = codes.map((c) => {
        const shown = c.takes_number ? `${c.code}<n>` : c.code;
        const offered = c.state === 'offered';
        const family = c.code[0] === '%' ? 'time' : 'hash';
        const id = `code-${group.group}-${c.code}`;
        const button = el('button', { type: 'button', className: `code ${family}`, id,
                                      'data-code': c.code, text: shown });
        const words = [el('span', { className: 'shows', id: `${id}-shows`, text: c.shows })];
        let described = `${id}-shows`;
        if (typeof c.example === 'string') {
          words.push(el('span', { className: 'gives', id: `${id}-gives` },
                        c.example === '' ? el('i', { text: 'nothing here' })
                          : el('code', { className: 'example', text: c.example })));
          described += ` ${id}-gives`;
        }
        if (!offered) {
          button.setAttribute('aria-disabled', 'true');
          words.push(el('span', { className: 'why', id: `${id}-why`, text: c.why || c.state }));
          described += ` ${id}-why`;
        }
        button.setAttribute('aria-describedby', described);
        button.addEventListener('click', () => {
          if (offered) insertCode(c.code, c.takes_number);
        });
        const item = el('li', { className: offered ? 'offered' : 'unavailable' }, button, ...words);
        item.dataset.words = [c.shows, c.example || '', group.theme].join(' ').toLowerCase();
        return item;
      });
      return el('section', { className: 'group' }, heading, el('ul', {}, ...items));
    }).filter(Boolean);
    box.replaceChildren(...groups);
    if (focused && $(focused)) $(focused).focus();
  }

  // A filter that starts with % or # matches the start of a code (case
  // counts: %H is not %h); other words match descriptions and examples.
  function applyFilter() {
    const filter = state.filter.trim();
    let shown = 0;
    let all = 0;
    for (const group of $('catalogue').querySelectorAll('section.group')) {
      let any = false;
      for (const item of group.querySelectorAll('li')) {
        const code = item.querySelector('button.code').dataset.code;
        const match = filter === '' ||
          (/^[%#]/.test(filter) ? code.startsWith(filter)
            : code.slice(1).toLowerCase().startsWith(filter.toLowerCase()) ||
              filter.toLowerCase().split(/\s+/).every((w) => item.dataset.words.includes(w)));
        item.hidden = !match;
        any = any || match;
        all += 1;
        shown += match ? 1 : 0;
      }
      group.hidden = !any;
    }
    $('filter-count').textContent = filter === '' ? '' : shown === 0 ? 'No code matches.'
      : `${shown} of ${all} codes match.`;
    markCodeStop();
  }

  function renderCatalogue() {
    const box = $('catalogue');
    if (state.catalogueError && !state.catalogue) {
      box.replaceChildren(el('p', { className: 'status',
                                    text: `No codes: ${state.catalogueError}` }));
      return;
    }
    if (!state.catalogue) return;
    if (drawnCatalogue !== state.catalogue) drawCatalogue();
    // Examples of other example values than those shown are greyed.
    const stale = state.catalogueQuery !== codesQuery();
    box.classList.toggle('stale', stale);
    $('codes-status').textContent = stale && state.catalogueError
      ? `The examples are those of the last valid example values (${state.catalogueError}).` : '';
    applyFilter();
  }

  function render() {
    renderAnswer();
    renderMessages();
    renderPieces();
    renderMirror();
    renderCatalogue();
  }

  // ---- input ----

  function readExamples() {
    state.invalid = null;
    for (const name of [...EXAMPLES, 'size']) {
      const input = $(name);
      if (name === 'size') state.size = input.value;
      else state.examples[name] = input.value;
      if (!state.invalid && (!input.validity.valid || input.validity.badInput)) {
        state.invalid = { id: name, hint: input.title };
      }
    }
  }

  // Tabbing into the field selects all of it: a code chosen then would
  // replace the template. The cursor goes where it was, or where a code
  // goes while none was placed.
  field.addEventListener('focus', () => {
    if (field.value === '' || field.selectionStart !== 0 ||
        field.selectionEnd !== field.value.length) return;
    const at = state.cursorPlaced ? state.cursor
      : { start: beforeExtension(field.value), end: beforeExtension(field.value) };
    field.setSelectionRange(at.start, at.end);
  });
  field.addEventListener('input', () => {
    state.template = field.value;
    rememberCursor();
    schedule();
    render();
  });
  field.addEventListener('mouseup', rememberCursor);
  field.addEventListener('keyup', (event) => {
    if (!['Tab', 'Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) rememberCursor();
  });
  for (const type of ['scroll', 'keyup', 'click', 'select']) {
    field.addEventListener(type, syncMirror);
  }
  for (const name of [...EXAMPLES, 'size']) {
    $(name).addEventListener('input', () => {
      readExamples();
      schedule();
      render();
    });
  }
  $('filter').addEventListener('input', () => {
    state.filter = $('filter').value;
    applyFilter();
  });
  // Down from the filter: into the codes it left.
  $('filter').addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown') return;
    const first = [...$('catalogue').querySelectorAll('button.code')]
      .find((b) => !b.closest('[hidden]'));
    if (first) { event.preventDefault(); first.focus(); }
  });

  readExamples();
  render();
  requestPreview();
  requestCatalogue();
})();
