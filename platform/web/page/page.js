'use strict';

// The page: two buttons, each starting one program on the screen canvas.
// Nothing plays or moves before a button is pressed (browsers allow sound
// only after a gesture); the programs' code is fetched and compiled
// meanwhile, so the start is quick.

// One module factory (velko_program.js) for both: each run is handed its
// own compiled program.
const velkoPrograms = {
  loader: { wasm: 'loader.wasm', title: 'The intro' },
  appgen: { wasm: 'appgen.wasm', title: 'The application generator' },
};

// Keys left to the browser: reload, full screen, its tools.
const velkoBrowserKeys = new Set(['F5', 'F11', 'F12']);

const velko = {
  canvas: document.getElementById('screen'),
  keys: document.getElementById('keys'),
  keyBar: document.getElementById('key-bar'),
  reader: new VelkoReader(document.getElementById('reader'),
    document.getElementById('reader-news')),
  status: document.getElementById('status'),
  buttons: {
    loader: document.getElementById('start-loader'),
    appgen: document.getElementById('start-appgen'),
  },
  audio: null,
  run: null, // the VelkoPage of the running (or last) program
  refusedTimer: null,
  compiled: {},
  layout: null,
  // A keyboard's own keys were pressed (a phone's keyboard has none of these).
  keyboardSeen: false,
};
velko.layout = new VelkoLayout(velko.canvas, velko.keyBar);

// The key bar: on touch screens, until a keyboard shows itself.
const velkoTouchScreen =
  navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
function velkoShowKeyBar() {
  const hidden = !velkoTouchScreen || velko.keyboardSeen;
  if (velko.keyBar.hidden !== hidden) velko.keyBar.hidden = hidden;
  velko.layout.fit();
}
velkoShowKeyBar();

// Keys that only a keyboard sends: a phone's soft keyboard sends letters,
// Enter and Backspace (often as text), some arrows when its space bar is
// swiped, never these.
function velkoIsKeyboardsOwnKey(event) {
  return event.ctrlKey || event.altKey || event.metaKey ||
    /^(Tab|Insert|Delete|Escape|Control|Alt|Meta|F\d+)$/.test(event.key);
}

function velkoCompile(name) {
  return fetch(velkoPrograms[name].wasm)
    .then((response) => {
      if (!response.ok) throw new Error(velkoPrograms[name].wasm + ': ' + response.status);
      return response.arrayBuffer();
    })
    .then((bytes) => WebAssembly.compile(bytes))
    .then((module) => {
      velko.compiled[name] = module;
    });
}

function velkoSetButtons(enabled) {
  for (const button of Object.values(velko.buttons)) button.disabled = !enabled;
}

// While a program runs, a short window (a phone with its keyboard out)
// gives the heading's and the buttons' room to the screen (page.css).
function velkoSetRunning(running) {
  velkoSetButtons(!running);
  document.body.classList.toggle('running', running);
  velko.layout.fit();
}

function velkoStart(name) {
  if (velko.run && !velko.run.ended) return;
  velkoSetRunning(true);
  if (!velko.audio && typeof AudioContext === 'function') velko.audio = new AudioContext();
  if (velko.audio && velko.audio.state === 'suspended') velko.audio.resume();
  const run = new VelkoPage(velko.canvas, velko.audio, (end) => {
    velko.status.textContent =
      velkoPrograms[name].title + ' ended' + (end.report ? ': ' + end.report : '.');
    velko.reader.ended();
    velkoSetRunning(false);
  });
  run.program = name;
  run.onRead = (reading) => velko.reader.read(reading);
  run.onRefused = velkoShowRefused;
  velko.run = run;
  velko.status.textContent = velkoPrograms[name].title + ' is running.';
  velko.keys.focus();
  createVelkoProgram({
    velkoPage: run,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(velko.compiled[name], imports).then((instance) => receive(instance));
      return {};
    },
    onRuntimeInitialized() {
      run.startedAt = performance.now();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  }).catch((error) => {
    velko.status.textContent = 'The program could not start: ' + error;
    velkoSetRunning(false);
  });
}

// A character the PC's set lacks types nothing: a brief sign over the
// screen says so, and screen readers are told.
const VELKO_SIGN_MILLISECONDS = 2500;
function velkoShowRefused(character) {
  const sign = document.getElementById('refused');
  const text = `"${character}" cannot be typed: the PC's character set has no such character.`;
  sign.textContent = text;
  sign.hidden = false;
  clearTimeout(velko.refusedTimer);
  velko.refusedTimer = setTimeout(() => {
    sign.hidden = true;
  }, VELKO_SIGN_MILLISECONDS);
  velko.reader.tell(text);
}

function velkoModifiers(event) {
  return (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.shiftKey ? 4 : 0) |
         (event.metaKey ? 8 : 0);
}

window.addEventListener('keydown', (event) => {
  if (!velko.keyboardSeen && event.isTrusted && velkoIsKeyboardsOwnKey(event)) {
    velko.keyboardSeen = true;
    velkoShowKeyBar();
  }
  const run = velko.run;
  if (!run || run.ended || velkoBrowserKeys.has(event.key)) return;
  // A dead key or an input method composes a character in the keyboard
  // field; it arrives as text (below).
  if (event.isComposing || event.key === 'Dead' || event.key === 'Process' ||
      event.keyCode === 229) {
    return;
  }
  event.preventDefault();
  // Ctrl-Break arrives as "Cancel": the break, as Ctrl-C is.
  if (event.key === 'Cancel') run.pushKey('c', 1);
  else run.pushKey(event.key, velkoModifiers(event));
});

// Composed text: each character one key press, as a keyboard with that
// character on a key would type it.
function velkoTakeText() {
  const text = velko.keys.value;
  velko.keys.value = '';
  const run = velko.run;
  if (!run || run.ended) return;
  for (const character of text) run.pushKey(character, 0);
}
velko.keys.addEventListener('input', (event) => {
  if (!event.isComposing) velkoTakeText();
});
velko.keys.addEventListener('compositionend', velkoTakeText);
// A soft keyboard's Backspace and Enter may come as edits of the (empty)
// field rather than as keys.
velko.keys.addEventListener('beforeinput', (event) => {
  const key = { deleteContentBackward: 'Backspace', deleteContentForward: 'Delete',
    insertLineBreak: 'Enter', insertParagraph: 'Enter' }[event.inputType];
  if (!key) return;
  event.preventDefault();
  if (velko.run && !velko.run.ended) velko.run.pushKey(key, 0);
});

// The key bar's keys send what the key itself would. Pressing one keeps
// the focus (and a phone's keyboard) where it is.
velko.keyBar.addEventListener('pointerdown', (event) => event.preventDefault());
velko.keyBar.addEventListener('click', (event) => {
  const button = event.target.closest('button');
  if (!button) return;
  if (button.hasAttribute('data-keyboard')) {
    // Focused anew within the tap, so that a phone shows its keyboard again
    // after it was put away.
    velko.keys.blur();
    velko.keys.focus();
    return;
  }
  velko.keys.focus();
  const run = velko.run;
  if (run && !run.ended) run.pushKey(button.dataset.key, Number(button.dataset.modifiers || 0));
});

// The keyboard field keeps the focus while a program runs.
velko.keys.addEventListener('blur', () => {
  if (velko.run && !velko.run.ended) setTimeout(() => velko.keys.focus(), 0);
});
document.addEventListener('mousedown', (event) => {
  if (velko.run && !velko.run.ended && event.target.tagName !== 'A') {
    event.preventDefault();
    velko.keys.focus();
  }
});

// Leaving or reloading the page while an application is being filled in
// (the title left behind, nothing saved yet) asks first.
window.addEventListener('beforeunload', (event) => {
  const run = velko.run;
  if (run && !run.ended && run.program === 'appgen' && run.keysPressed > 0) {
    event.preventDefault();
    event.returnValue = '';
  }
});

for (const name of Object.keys(velkoPrograms)) {
  velko.buttons[name].addEventListener('click', () => velkoStart(name));
}

Promise.all(Object.keys(velkoPrograms).map(velkoCompile))
  .then(() => {
    velko.status.textContent = 'Choose a program.';
    velkoSetButtons(true);
  })
  .catch((error) => {
    velko.status.textContent = 'The programs could not be loaded: ' + error;
  });

// A tap (or a click) on a form's field or a menu item goes there with the
// keys a person would press: Tab or Shift-Tab from field to field, Down or
// Up from item to item; a tap on the highlighted item chooses it (Enter).
// The program stays keyboard-driven. Counted from what the screen shows,
// so not while keys just pressed may not have shown yet.
const VELKO_TAP_SETTLE_MILLISECONDS = 250;
function velkoKeysToward(reading, column, row) {
  const repeat = (count, key, modifiers) => Array(Math.max(0, count)).fill([key, modifiers]);
  if (!reading || reading.current < 0) return [];
  if (reading.kind === 'form') {
    const target = reading.fields.findIndex((field) => field.row === row &&
      column >= field.column && column < field.column + field.width);
    if (target < 0) return [];
    return target > reading.current ? repeat(target - reading.current, 'Tab', 0)
      : repeat(reading.current - target, 'Tab', 4);
  }
  if (reading.kind === 'menu') {
    const item = row - reading.row;
    if (column < reading.column || column >= reading.column + reading.width || item < 0 ||
        item >= reading.items.length) {
      return [];
    }
    if (item === reading.current) return [['Enter', 0]];
    return item > reading.current ? repeat(item - reading.current, 'ArrowDown', 0)
      : repeat(reading.current - item, 'ArrowUp', 0);
  }
  return [];
}
velko.canvas.addEventListener('click', (event) => {
  const run = velko.run;
  if (!run || run.ended || run.keys.length > 0 ||
      performance.now() - run.lastKeyAt < VELKO_TAP_SETTLE_MILLISECONDS) {
    return;
  }
  const box = velko.canvas.getBoundingClientRect();
  const column = Math.floor(((event.clientX - box.left) / box.width) * 80);
  const row = Math.floor(((event.clientY - box.top) / box.height) * 25);
  for (const [key, modifiers] of velkoKeysToward(velko.reader.latest, column, row)) {
    run.pushKey(key, modifiers);
  }
});

// The page's files are kept for use without a network (service_worker.js).
const velkoOffline = 'serviceWorker' in navigator
  ? navigator.serviceWorker.register('service_worker.js').catch(() => null)
  : Promise.resolve(null);

// For tests: what the running (or last) program shows and did.
window.velkoTest = {
  ready: () => Object.keys(velko.compiled).length === Object.keys(velkoPrograms).length,
  cells: () => (velko.run ? velko.run.cells() : null),
  ended: () => (velko.run ? velko.run.ended : null),
  downloads: () => (velko.run ? velko.run.downloads.slice() : []),
  tones: () => (velko.run ? velko.run.tones.slice() : []),
  audioState: () => (velko.audio ? velko.audio.state : null),
  layout: () => velko.layout.chosen,
  reading: () => velko.reader.latest,
  pendingKeys: () => (velko.run ? velko.run.keys.length : 0),
  // Resolves once the page's files are kept.
  keptForOffline: () => velkoOffline.then(() => navigator.serviceWorker.ready).then(() => true),
  keyBarShown: () => !velko.keyBar.hidden,
  // The runtime's start, each start of the program's clock, the end
  // (performance.now() ms).
  timeline: () => (velko.run ? { startedAt: velko.run.startedAt,
    clockStarts: velko.run.clockStarts.slice(), endedAt: velko.run.endedAt } : null),
};
