'use strict';

// The screen as text for screen readers (the canvas is a picture to them):
// what the program's reading (platform/web/screen_reading.h) says is on
// the screen, kept in a region beside the canvas, and the news told
// politely: the field being edited with its label and answer, the menu's
// highlighted item, a screen's words once it stands.

// A screen that is neither a form nor the menu (the title, the intro's
// frames) is offered once it stood this long, not on every frame.
const VELKO_STANDING_MILLISECONDS = 800;

class VelkoReader {
  constructor(mirror, news) {
    this.mirror = mirror;
    this.news = news;
    this.shown = null;
    this.latest = null; // the last reading, shown or not yet
    this.pending = null;
    this.timer = null;
  }

  read(reading) {
    this.latest = reading;
    clearTimeout(this.timer);
    this.pending = null;
    if (reading.kind === 'screen') {
      this.pending = reading;
      this.timer = setTimeout(() => this.show(reading), VELKO_STANDING_MILLISECONDS);
    } else {
      this.show(reading);
    }
  }

  // The program ended: its last screen is told at once.
  ended() {
    clearTimeout(this.timer);
    if (this.pending) this.show(this.pending);
  }

  // Something short and polite that is not the screen (a refused key).
  tell(text) {
    this.news.textContent = text;
  }

  show(reading) {
    this.pending = null;
    const before = this.shown;
    this.shown = reading;
    if (reading.kind === 'form') this.showForm(reading, before);
    else if (reading.kind === 'menu') this.showMenu(reading);
    else this.showLines(reading.lines);
  }

  // One list item per field, "Label: answer", rebuilt only for another form.
  showForm(form, before) {
    const labels = form.fields.map((field) => field.label).join('\n');
    let list = this.mirror.firstElementChild;
    if (!before || before.kind !== 'form' || before.labels !== labels || !list) {
      list = document.createElement('ul');
      list.setAttribute('aria-label', 'The form');
      for (let i = 0; i < form.fields.length; ++i) list.append(document.createElement('li'));
      this.mirror.replaceChildren(list);
    }
    form.labels = labels;
    form.fields.forEach((field, i) => {
      const item = list.children[i];
      const text = velkoFieldText(field);
      if (item.textContent !== text) item.textContent = text;
      if (i === form.current) item.setAttribute('aria-current', 'true');
      else item.removeAttribute('aria-current');
    });
    if (form.current >= 0) this.tell(velkoFieldText(form.fields[form.current]));
  }

  showMenu(menu) {
    const list = document.createElement('ul');
    list.setAttribute('aria-label', 'The menu');
    menu.items.forEach((text, i) => {
      const item = document.createElement('li');
      item.textContent = text;
      if (i === menu.current) item.setAttribute('aria-current', 'true');
      list.append(item);
    });
    this.mirror.replaceChildren(list);
    if (menu.current >= 0) {
      this.tell(`${menu.items[menu.current]}, ${menu.current + 1} of ${menu.items.length}`);
    }
  }

  showLines(lines) {
    this.mirror.replaceChildren(...lines.map((line) => {
      const paragraph = document.createElement('p');
      paragraph.textContent = line;
      return paragraph;
    }));
    if (lines.length > 0) this.tell(lines.join('\n'));
  }
}

function velkoFieldText(field) {
  return field.label + ': ' + (field.value === '' ? 'blank' : field.value);
}
