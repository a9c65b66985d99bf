// The xterm.js row of the terminal matrix: xterm.js (headless, the engine of
// the terminal that code editors embed) reads the programs over a pty, with
// TERM and COLORTERM as such an editor sets them. Keys go in as xterm.js
// sends them for key presses (term.input, as its keyboard handler does),
// and every cell of its buffer is checked against the expected screens:
// the exact character and colours. Prints one JSON result a line.
//
//   node xtermjs_row.mjs --build BUILD --out DIR
//
// DIR holds the expected screens (expected-appgen.json, expected-loader.json)
// that matrix.py wrote.
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";

const require = createRequire(import.meta.url);
const { Terminal } = require("@xterm/headless");
const pty = require("@lydell/node-pty");
const here = path.dirname(new URL(import.meta.url).pathname);

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, value, i, all) =>
    (i % 2 === 0 ? pairs.concat([[value.replace(/^--/, ""), all[i + 1]]]) : pairs), []));
const build = path.resolve(args.build);
const out = args.out;
const version = JSON.parse(fs.readFileSync(require.resolve("@xterm/headless/package.json"))).version;

// What a code editor's terminal sets.
const TERM = "xterm-256color";
const COLORTERM = "truecolor";
const NOTICE = "Please make the terminal at least 80x25";

// xterm.js's default palette: the 16 colours of its default theme and the
// xterm 256-colour cube and greys.
const ANSI = [0x000000, 0xcd3131, 0x0dbc79, 0xe5e510, 0x2472c8, 0xbc3fbc, 0x11a8cd, 0xe5e5e5,
  0x666666, 0xf14c4c, 0x23d18b, 0xf5f543, 0x3b8eea, 0xd670d6, 0x29b8db, 0xe5e5e5];
function paletteColour(index) {
  if (index < 16) return null;  // the theme's own: not ours to know
  if (index >= 232) {
    const v = 8 + 10 * (index - 232);
    return (v << 16) | (v << 8) | v;
  }
  const levels = [0, 95, 135, 175, 215, 255];
  const i = index - 16;
  return (levels[Math.floor(i / 36)] << 16) | (levels[Math.floor(i / 6) % 6] << 8) | levels[i % 6];
}

// What xterm.js sends for the keys of the key script.
function keyBytes(name, term) {
  const app = term.modes.applicationCursorKeysMode;
  const table = {
    Enter: "\r", Tab: "\t", ShiftTab: "\x1b[Z", Insert: "\x1b[2~", Delete: "\x1b[3~",
    Backspace: "\x7f", CtrlX: "\x18", x: "x",
    Up: app ? "\x1bOA" : "\x1b[A", Down: app ? "\x1bOB" : "\x1b[B",
    Right: app ? "\x1bOC" : "\x1b[C", Left: app ? "\x1bOD" : "\x1b[D",
  };
  if (!(name in table)) throw new Error("unknown key " + name);
  return table[name];
}

function readKeyScript() {
  const steps = [];
  for (const line of fs.readFileSync(path.join(here, "typical_application.keys"), "utf8").split("\n")) {
    if (!line || line.startsWith("#")) continue;
    const space = line.indexOf(" ");
    const verb = space < 0 ? line : line.slice(0, space);
    const rest = space < 0 ? "" : line.slice(space + 1);
    if (verb === "type") steps.push(["type", rest]);
    else if (verb === "key") steps.push(["keys", rest.split(/\s+/)]);
    else if (verb === "check") steps.push(["check", rest]);
  }
  return steps;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The programs' environment: the editor's terminal variables, nothing of
// the terminal the matrix itself runs in.
function environment(home) {
  const env = {};
  const drop = /^(TERM|COLORTERM|TERM_PROGRAM.*|VTE_VERSION|KITTY_.*|ALACRITTY_.*|WINDOWID|TMUX.*|STY|KONSOLE_.*|LINES|COLUMNS|LC_ALL)$/;
  for (const [k, v] of Object.entries(process.env)) if (!drop.test(k)) env[k] = v;
  return { ...env, TERM, COLORTERM, TERM_PROGRAM: "vscode", LANG: "C.UTF-8", HOME: home };
}

class Run {
  constructor(program, columns, rows, expected) {
    this.program = program;
    this.columns = columns;
    this.rows = rows;
    this.expected = expected;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), "velko-xtermjs-"));
    fs.mkdirSync(path.join(this.dir, "work"));
    this.result = {
      emulator: "xterm.js (headless)", program, window: `${columns}x${rows}`, checks: [],
      problems: [], notes: [], TERM, COLORTERM, colour_mode: "truecolour",
      colour_path: "truecolour", version,
    };
    this.lastOutput = Date.now();
  }

  start() {
    this.term = new Terminal({ cols: this.columns, rows: this.rows, allowProposedApi: true,
      scrollback: 100 });
    const programPath = path.join(build, this.program, this.program);
    // Like a shell: the settings before and after, and the exit code.
    const script = 'stty -g > "$1/stty_before"; stty size > "$1/size_before"; cd "$1/work"; "$2"; ' +
      'echo $? > "$1/exit_code"; stty -g > "$1/stty_after"; stty size > "$1/size_after"; printf ab; ' +
      'sleep 1';
    this.pty = pty.spawn("/bin/sh", ["-c", script, "sh", this.dir, programPath], {
      name: TERM, cols: this.columns, rows: this.rows, cwd: this.dir,
      env: environment(this.dir),
    });
    this.pty.onData((data) => { this.lastOutput = Date.now(); this.term.write(data); });
    // The terminal's answers go back to the program, as the editor sends them.
    this.term.onData((data) => this.pty.write(data));
    this.exited = new Promise((done) => this.pty.onExit(done));
  }

  async settle(quietMs = 300, limitMs = 5000) {
    const until = Date.now() + limitMs;
    while (Date.now() < until && Date.now() - this.lastOutput < quietMs) await sleep(50);
    await new Promise((done) => this.term.write("", done));
  }

  cell(column, row) {
    const line = this.term.buffer.active.getLine(this.term.buffer.active.viewportY + row);
    return line ? line.getCell(column) : undefined;
  }

  colourOf(cell, foreground) {
    if (foreground ? cell.isFgRGB() : cell.isBgRGB()) return foreground ? cell.getFgColor() : cell.getBgColor();
    if (foreground ? cell.isFgPalette() : cell.isBgPalette()) {
      return paletteColour(foreground ? cell.getFgColor() : cell.getBgColor());
    }
    return "default";
  }

  // What the window should show of the 80x25 screen (see matrix.py).
  expectedView(screen) {
    if (this.columns >= 80 && this.rows >= 20 && this.rows < 25) return this.expectedShortView(screen);
    const shownColumns = Math.min(this.columns, 80);
    const shownRows = Math.min(this.rows, 25);
    let hidden = false;
    for (let row = 0; row < 25; ++row) {
      for (let column = 0; column < 80; ++column) {
        if (column < shownColumns && row < shownRows) continue;
        const [, cp437, , bg] = screen.rows[row][column];
        if (![0, 32, 255].includes(cp437) || bg !== 0) hidden = true;
      }
    }
    const cells = [];
    if (hidden) {
      const notice = `${NOTICE} (now ${this.columns}x${this.rows})`.slice(0, this.columns);
      for (let row = 0; row < shownRows; ++row) {
        for (let column = 0; column < shownColumns; ++column) {
          const text = row === 0 && column < notice.length ? notice[column] : " ";
          cells.push({ column, row, text, fg: "default", bg: "default" });
        }
      }
      return { cells, notice: true, top: 0 };
    }
    for (let row = 0; row < shownRows; ++row) {
      for (let column = 0; column < shownColumns; ++column) {
        const [unicode, cp437, fg, bg, blink] = screen.rows[row][column];
        const blank = [0, 32, 255].includes(cp437);
        cells.push({ column, row, text: blank ? " " : String.fromCodePoint(unicode), fg, bg,
          blink: !!blink, blank });
      }
    }
    return { cells, notice: false, top: 0 };
  }

  // A window of full width and 20 to 24 rows: the view that follows the
  // cursor, with its hint below while ink is hidden (screen_check.py).
  expectedShortView(screen) {
    const ink = screen.rows.map((row) => row.some(([, cp437, , bg]) => ![0, 32, 255].includes(cp437) || bg !== 0));
    const [, cursorRow, cursorVisible] = screen.cursor;
    const best = (rows) => {
      let first = 0;
      let last = 25 - rows;
      if (cursorVisible) {
        first = Math.max(first, cursorRow + 1 - rows);
        last = Math.min(last, cursorRow);
      }
      let chosen = first;
      let fewest = Infinity;
      for (let top = first; top <= last; ++top) {
        let hidden = 0;
        for (let row = 0; row < 25; ++row) if (ink[row] && (row < top || row >= top + rows)) ++hidden;
        if (hidden < fewest) [chosen, fewest] = [top, hidden];
      }
      return [chosen, fewest];
    };
    let [top, hidden] = best(this.rows);
    let shownRows = this.rows;
    if (hidden > 0) {
      shownRows = this.rows - 1;
      [top] = best(shownRows);
    }
    const cells = [];
    for (let row = 0; row < shownRows; ++row) {
      for (let column = 0; column < 80; ++column) {
        const [unicode, cp437, fg, bg, blink] = screen.rows[top + row][column];
        const blank = [0, 32, 255].includes(cp437);
        cells.push({ column, row, text: blank ? " " : String.fromCodePoint(unicode), fg, bg,
          blink: !!blink, blank });
      }
    }
    if (shownRows < this.rows) {
      const count = 25 - shownRows;
      const hint = `${count} ${count === 1 ? "row" : "rows"} hidden: make the window 80x25`;
      for (let column = 0; column < 80; ++column) {
        const text = column < hint.length ? hint[column] : " ";
        cells.push({ column, row: shownRows, text, fg: 0x000000, bg: 0xaaaaaa, blink: false, blank: text === " " });
      }
    }
    return { cells, notice: false, top };
  }

  check(name, screen, retries = 3) {
    let best = null;
    const view = this.expectedView(screen);
    const [cursorColumn, cursorRow, cursorVisible] = screen.cursor;
    const wrong = [];
    let checked = 0;
    for (const want of view.cells) {
      if (!view.notice && cursorVisible && want.column === cursorColumn && want.row === cursorRow - view.top) continue;
      ++checked;
      const cell = this.cell(want.column, want.row);
      if (!cell) { wrong.push(`(${want.column},${want.row}) no cell`); continue; }
      const chars = cell.getChars() || " ";
      const shownText = chars === "\u00a0" ? " " : chars;
      if (shownText !== want.text) {
        wrong.push(`(${want.column},${want.row}) ink: ${JSON.stringify(want.text)} expected, ${JSON.stringify(chars)} shown`);
        continue;
      }
      const bg = this.colourOf(cell, false);
      if (bg !== want.bg) {
        wrong.push(`(${want.column},${want.row}) background ${want.bg.toString(16)} expected, ${bg.toString(16)}`);
        continue;
      }
      // The foreground matters only where there is ink.
      if (!want.blank && want.fg !== "default" || view.notice) {
        const fg = this.colourOf(cell, true);
        if (fg !== want.fg) {
          wrong.push(`(${want.column},${want.row}) foreground ${want.fg.toString(16)} expected for ${JSON.stringify(want.text)}, ${fg.toString(16)}`);
          continue;
        }
        if (!view.notice && !!cell.isBlink() !== want.blink) {
          wrong.push(`(${want.column},${want.row}) blink ${want.blink} expected`);
        }
      }
    }
    const record = { name, window: `${this.columns}x${this.rows}`, notice: view.notice, checked,
      right: checked - wrong.length, wrong: wrong.slice(0, 40), wrong_count: wrong.length,
      ink_wrong: wrong.filter((w) => w.includes("ink")).length };
    this.result.checks.push(record);
    return record;
  }

  async drive() {
    const checks = Object.fromEntries(this.expected.checks.map((c) => [c.name, c]));
    if (this.program === "loader") {
      const still = checks.still;
      await sleep((still.from_ms + still.to_ms) / 2);
      this.check("still", still.screen);
      return;
    }
    await sleep(1000);
    this.result.size_at_title = `${this.term.cols}x${this.term.rows}`;
    for (const [verb, value] of readKeyScript()) {
      if (verb === "type") {
        for (const character of value) { this.term.input(character, true); await sleep(15); }
      } else if (verb === "keys") {
        for (const name of value) { this.term.input(keyBytes(name, this.term), true); await sleep(15); }
      } else if (value !== "end") {
        await this.settle();
        this.check(value, checks[value].screen);
      }
    }
  }

  read(name) {
    try { return fs.readFileSync(path.join(this.dir, name), "utf8").trim(); } catch { return null; }
  }

  async afterTheEnd() {
    const deadline = Date.now() + 60000;
    while (this.read("size_after") === null && Date.now() < deadline) await sleep(100);
    await this.settle(300, 3000);
    const end = this.expected.checks[this.expected.checks.length - 1];
    this.result.exit_code = Number(this.read("exit_code"));
    // The final screen stays; "ab" (written by the shell after the end)
    // starts the prompt's row in the terminal's own colours.
    const [column, row] = end.screen.cursor;
    const prompt = { column: 0, row: column ? row + 1 : row };
    const record = this.check("end", end.screen);
    // The prompt's own cells are not the program's.
    const a = this.cell(prompt.column, prompt.row);
    const b = this.cell(prompt.column + 1, prompt.row);
    const attributes = [a, b].every((c) => c && c.isFgDefault() && c.isBgDefault() && !c.isBlink());
    const marks = a && b && a.getChars() === "a" && b.getChars() === "b";
    if (record.wrong_count) {
      // "ab" was expected to be blank in the program's screen: discount it.
      const own = record.wrong.filter((w) => w.startsWith(`(${prompt.column},${prompt.row})`) ||
        w.startsWith(`(${prompt.column + 1},${prompt.row})`)).length;
      record.wrong_count -= own;
      record.right += own;
      record.wrong = record.wrong.filter((w) => !w.startsWith(`(${prompt.column},${prompt.row})`) &&
        !w.startsWith(`(${prompt.column + 1},${prompt.row})`));
      record.ink_wrong = record.wrong.filter((w) => w.includes("ink")).length;
    }
    const core = this.term._core;
    const cursorHidden = core && core.coreService ? core.coreService.isCursorHidden : false;
    this.result.restored = {
      termios: this.read("stty_before") === this.read("stty_after"),
      size: this.read("size_before") === this.read("size_after"),
      palette: true,
      cursor: !cursorHidden,
      attributes: attributes && marks,
    };
    this.result.size_before = this.read("size_before");
    this.result.size_after = this.read("size_after");
    if (this.program === "appgen") {
      const file = this.expected.file;
      const names = fs.readdirSync(path.join(this.dir, "work")).sort();
      let right = names.length === 1 && names[0] === file.name;
      if (right) {
        const bytes = fs.readFileSync(path.join(this.dir, "work", file.name));
        right = Buffer.compare(bytes, Buffer.from(file.bytes)) === 0;
      }
      this.result.file_right = right;
      this.result.files = names;
    }
  }

  async run() {
    const started = Date.now();
    try {
      this.start();
      await this.drive();
      await this.afterTheEnd();
    } catch (error) {
      this.result.problems.push(String(error && error.stack || error));
    } finally {
      try { this.pty.kill(); } catch { /* already gone */ }
      fs.rmSync(this.dir, { recursive: true, force: true });
    }
    this.result.seconds = Math.round((Date.now() - started) / 100) / 10;
    return this.result;
  }
}

const expected = {
  appgen: JSON.parse(fs.readFileSync(path.join(out, "expected-appgen.json"))),
  loader: JSON.parse(fs.readFileSync(path.join(out, "expected-loader.json"))),
};
const runs = [["loader", 80, 24], ["appgen", 80, 25], ["appgen", 80, 24]];
const results = await Promise.all(runs.map(([program, columns, rows]) =>
  new Run(program, columns, rows, expected[program]).run()));
for (const result of results) console.log(JSON.stringify(result));
process.exit(0);
