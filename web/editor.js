// SPDX-License-Identifier: MIT
// The template editor: asks the camera's quillmark.cgi what a template
// gives while one types, and offers the codes this camera can serve.
// All state lives in `state`; render() draws the page from it.
'use strict';

(() => {
  const CGI = 'cgi-bin/quillmark.cgi';
  const DEBOUNCE_MS = 150;
  const MAX_QUERY = 8192; // the CGI answers no longer query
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

  const $ = (id) => document.getElementById(id);
  const field = $('template');

  const state = {
    template: field.value,
    examples: {},
    size: '',
    invalid: '',     // label of an example field that does not hold a valid value
    inFlight: false, // at most one preview request at a time
    answered: null,  // the query that `preview` or `error` answers
    preview: null,
    previewTemplate: '', // the template `preview` is about
    error: '',
    focusedPiece: -1,
    catalogue: null,
    catalogueError: '',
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

  // The preview query for the state, or null when there is nothing to ask.
  function previewQuery() {
    if (state.template === '' || state.invalid !== '') return null;
    const query = new URLSearchParams({ op: 'preview', template: state.template });
    for (const name of EXAMPLES) {
      if (state.examples[name]) query.set(name, state.examples[name]);
    }
    if (state.size !== '') query.set('size', state.size);
    return query.toString();
  }

  let timer = 0;
  function schedule() {
    clearTimeout(timer);
    timer = setTimeout(requestPreview, DEBOUNCE_MS);
  }

  async function ask(query) {
    try {
      const response = await fetch(`${CGI}?${query}`, { cache: 'no-store' });
      const body = await response.json();
      if (response.ok) return { preview: body, error: '' };
      return { preview: null, error: body.error || `the camera answered ${response.status}` };
    } catch (e) {
      return { preview: null, error: 'no answer from the camera' };
    }
  }

  // One request in flight; when it returns and the template has changed
  // meanwhile, its answer is dropped and the current one is asked for, so
  // the last answer shown is always the one for what is in the field.
  async function requestPreview() {
    if (state.inFlight) return;
    const query = previewQuery();
    if (query === state.answered) return;
    if (query === null) {
      Object.assign(state, { answered: null, preview: null, error: '' });
      render();
      return;
    }
    if (query.length > MAX_QUERY) {
      Object.assign(state, { answered: query, preview: null,
                             error: 'the template and its values are too long to ask about' });
      render();
      return;
    }
    state.inFlight = true;
    const answer = await ask(query);
    state.inFlight = false;
    if (query === previewQuery()) {
      Object.assign(state, { answered: query, preview: answer.preview, error: answer.error,
                             previewTemplate: state.template });
      render();
    } else {
      requestPreview();
    }
  }

  async function loadCatalogue() {
    try {
      const response = await fetch(`${CGI}?op=codes`, { cache: 'no-store' });
      const body = await response.json();
      if (response.ok) state.catalogue = body;
      else state.catalogueError = body.error || `the camera answered ${response.status}`;
    } catch (e) {
      state.catalogueError = 'no answer from the camera';
    }
    render();
  }

  // Inserts a code at the cursor (over a selection); a code that takes a
  // number gets 1, left selected for typing another.
  function insertCode(code, takesNumber) {
    const start = field.selectionStart ?? field.value.length;
    const end = field.selectionEnd ?? start;
    const text = takesNumber ? `${code}1` : code;
    field.focus();
    field.setRangeText(text, start, end, 'end');
    if (takesNumber) field.setSelectionRange(start + code.length, start + text.length);
    state.template = field.value;
    schedule();
    render();
  }

  function selectInField(start, end) {
    field.focus();
    field.setSelectionRange(start, end);
    syncMirror();
  }

  // One tab stop for a long row of controls (the pieces, the catalogue's
  // codes): the arrow keys, Home and End move within it, so the keyboard
  // gets past it in one step. The returned function marks the stop again
  // after the row is redrawn.
  function oneTabStop(box, selector) {
    let stop = 0;
    const items = () => [...box.querySelectorAll(selector)];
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
      const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1,
                   Home: 0, End: list.length - 1 }[event.key];
      if (at < 0 || to === undefined) return;
      event.preventDefault();
      list[Math.max(0, Math.min(list.length - 1, to))].focus();
    });
    return () => {
      stop = Math.max(0, Math.min(stop, items().length - 1));
      mark();
    };
  }
  const markPieceStop = oneTabStop($('pieces'), '.piece');
  const markCodeStop = oneTabStop($('catalogue'), 'button.code');

  // ---- drawing ----

  function renderName() {
    const name = $('name');
    const status = $('status');
    const p = state.preview;
    name.className = '';
    if (state.template === '') {
      name.textContent = '';
      status.textContent = 'An empty template gives an empty name.';
    } else if (state.invalid !== '') {
      status.textContent = `${state.invalid}: not a valid value.`;
    } else if (state.error !== '') {
      name.textContent = '';
      status.textContent = `No preview: ${state.error}`;
    } else if (p !== null) {
      name.textContent = p.name;
      if (!p.fits) name.className = 'cut';
      const longest = `${p.longest.unbounded ? 'at least ' : ''}${p.longest.bytes}`;
      status.textContent = p.fits
        ? `Fits in ${p.size} bytes; the longest name is ${longest} bytes.`
        : `Does not fit in ${p.size} bytes: the library leaves this text. ` +
          `The longest name is ${longest} bytes.`;
    }
  }

  // A piece as the field shows it. Its code holds the template's bytes, so
  // a code that ends inside a character (#TC and the first byte of "Ä")
  // would show a stray byte there: the field's own characters between its
  // positions read right, and the piece's description says it splits one.
  function pieceText(piece) {
    return state.previewTemplate.slice(piece.start, piece.end) || piece.code;
  }

  function renderPieces() {
    const list = $('pieces');
    const pieces = state.preview ? state.preview.pieces : [];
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
      const show = () => { state.focusedPiece = i; renderMirror(); };
      const hide = () => { state.focusedPiece = -1; renderMirror(); };
      item.addEventListener('mouseenter', show);
      item.addEventListener('focus', show);
      item.addEventListener('mouseleave', hide);
      item.addEventListener('blur', hide);
      item.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') selectInField(piece.start, piece.end);
      });
      return item;
    }));
    markPieceStop();
  }

  // Positions counting from 1, as `quillmark check` shows them.
  function place(warning) {
    if (warning.start === warning.end) return 'whole template';
    const first = warning.start + 1;
    return warning.end - warning.start === 1 ? `position ${first}`
      : `positions ${first}–${warning.end}`;
  }

  function renderWarnings() {
    const list = $('warnings');
    const warnings = state.preview ? state.preview.warnings : [];
    if (state.preview && warnings.length === 0) {
      list.replaceChildren(el('li', { className: 'none', text: 'None.' }));
      return;
    }
    list.replaceChildren(...warnings.map((w) => {
      const at = el('button', { type: 'button', className: 'at', text: place(w),
                                'data-start': w.start, 'data-end': w.end });
      at.addEventListener('click', () => selectInField(w.start, w.end));
      if (w.start === w.end) at.disabled = true;
      return el('li', {}, at, ' ', el('span', { text: w.message }));
    }));
  }

  // The field's text behind it, with warned characters marked and the
  // piece under the pointer or focus highlighted.
  function renderMirror() {
    const text = state.template;
    const marks = new Array(text.length + 1).fill(0);
    const answer = state.preview && state.answered === previewQuery() ? state.preview : null;
    const cuts = new Set([0, text.length]);
    const flag = (start, end, bit) => {
      for (let i = start; i < end && i < text.length; i++) marks[i] |= bit;
      cuts.add(Math.min(start, text.length));
      cuts.add(Math.min(end, text.length));
    };
    if (answer) {
      for (const w of answer.warnings) flag(w.start, w.end, 1);
      const piece = answer.pieces[state.focusedPiece];
      if (piece) flag(piece.start, piece.end, 2);
    }
    const points = [...cuts].sort((a, b) => a - b);
    const parts = [];
    for (let k = 0; k + 1 < points.length; k++) {
      const [from, to] = [points[k], points[k + 1]];
      const piece = text.slice(from, to);
      const bits = marks[from];
      if (bits === 0) parts.push(piece);
      else parts.push(el(bits & 1 ? 'mark' : 'span',
                         { className: bits & 2 ? 'focused' : 'warned', text: piece }));
    }
    parts.push(' ');
    $('mirror').replaceChildren(...parts);
    syncMirror();
  }

  function syncMirror() {
    $('mirror').scrollLeft = field.scrollLeft;
  }

  let drawnCatalogue = null;
  function renderCatalogue() {
    if (drawnCatalogue === state.catalogue && !state.catalogueError) return;
    drawnCatalogue = state.catalogue;
    const box = $('catalogue');
    if (state.catalogueError) {
      box.replaceChildren(el('p', { className: 'status',
                                    text: `No codes: ${state.catalogueError}` }));
      return;
    }
    if (!state.catalogue) return;
    const groups = state.catalogue.groups.map((group) => {
      const codes = group.codes.filter((c) => c.state !== 'withheld');
      if (codes.length === 0) return null;
      const heading = el('h3', { text: group.theme });
      const items = codes.map((c) => {
        const shown = c.takes_number ? `${c.code}<n>` : c.code;
        const offered = c.state === 'offered';
        const family = c.code[0] === '%' ? 'time' : 'hash';
        const button = el('button', { type: 'button', className: `code ${family}`,
                                      'data-code': c.code, text: shown });
        const id = `code-${group.group}-${c.code}`;
        const words = [el('span', { className: 'shows', id: `${id}-shows`, text: c.shows })];
        button.setAttribute('aria-describedby', `${id}-shows`);
        if (!offered) {
          button.setAttribute('aria-disabled', 'true');
          words.push(el('span', { className: 'why', id: `${id}-why`, text: c.why || c.state }));
          button.setAttribute('aria-describedby', `${id}-shows ${id}-why`);
        }
        const item = el('li', { className: offered ? 'offered' : 'unavailable' }, button,
                        ...words);
        button.addEventListener('click', () => {
          if (offered) insertCode(c.code, c.takes_number);
        });
        return item;
      });
      return el('section', { className: 'group' }, heading, el('ul', {}, ...items));
    }).filter(Boolean);
    box.replaceChildren(...groups);
    markCodeStop();
  }

  function render() {
    renderName();
    renderPieces();
    renderWarnings();
    renderMirror();
    renderCatalogue();
  }

  // ---- input ----

  function readExamples() {
    state.invalid = '';
    for (const name of EXAMPLES) {
      const input = $(name);
      state.examples[name] = input.value;
      if (!input.validity.valid) state.invalid = input.labels[0].textContent;
    }
    const size = $('size');
    state.size = size.value;
    if (!size.validity.valid || (size.value === '' && size.validity.badInput)) {
      state.invalid = size.labels[0].textContent;
    }
  }

  // Tabbing into the field selects all of it, and a field not yet touched
  // has its cursor at the start: a code chosen then would replace the
  // template or go before it. The cursor goes to the end instead.
  function cursorToEnd() {
    field.setSelectionRange(field.value.length, field.value.length);
  }
  field.addEventListener('focus', () => {
    if (field.selectionStart === 0 && field.selectionEnd === field.value.length) cursorToEnd();
  });
  cursorToEnd();

  field.addEventListener('input', () => {
    state.template = field.value;
    schedule();
    renderMirror();
  });
  for (const type of ['scroll', 'keyup', 'click', 'select']) {
    field.addEventListener(type, syncMirror);
  }
  for (const name of [...EXAMPLES, 'size']) {
    $(name).addEventListener('input', () => {
      readExamples();
      schedule();
      renderName();
    });
  }

  readExamples();
  render();
  requestPreview();
  loadCatalogue();
})();
