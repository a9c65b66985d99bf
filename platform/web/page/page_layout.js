'use strict';

// The screen's size: the 720x400 dots at the VGA's 4:3 shape, as large as
// the window allows with every row in view. Where a whole number of device
// pixels per dot fits, that is the size (each dot as wide as every other:
// crisp); where not even one device pixel per dot fits, the largest size
// that does. The controls stand above the screen or, where that leaves the
// screen larger (a wide window), beside it.

// A 4:3 monitor shows the 720 x 400 dots of the text mode 720 x 540 wide.
const VELKO_SCREEN_WIDTH = 720;
const VELKO_SCREEN_HEIGHT = 540;

// The screen's size in device pixels for room device pixels.
function velkoScreenSize(roomWidth, roomHeight) {
  const fit = Math.min(roomWidth / VELKO_SCREEN_WIDTH, roomHeight / VELKO_SCREEN_HEIGHT);
  // A little slack for the rounding of CSS pixels at fractional ratios.
  const whole = Math.floor(fit + 1e-6);
  if (whole >= 1) {
    return { width: VELKO_SCREEN_WIDTH * whole, height: VELKO_SCREEN_HEIGHT * whole,
      dotWidth: whole };
  }
  const width = Math.max(4, Math.floor(VELKO_SCREEN_WIDTH * fit));
  return { width, height: Math.floor((width * 3) / 4), dotWidth: width / VELKO_SCREEN_WIDTH };
}

class VelkoLayout {
  constructor(canvas, keyBar) {
    this.canvas = canvas;
    this.keyBar = keyBar;
    this.screen = canvas.parentElement;
    this.stage = this.screen.parentElement;
    this.chosen = null;
    window.addEventListener('resize', () => this.fit());
  }

  // The room the screen has in one arrangement, and its size there.
  measure(side) {
    document.body.classList.toggle('side', side);
    const ratio = window.devicePixelRatio || 1;
    const stage = this.stage.getBoundingClientRect();
    const top = stage.top + window.scrollY;
    // The key bar under the screen stays in view too.
    const below = this.keyBar.hidden ? 0 : this.keyBar.getBoundingClientRect().height;
    const roomWidth = Math.floor(stage.width * ratio);
    const roomHeight = Math.floor((window.innerHeight - top - below) * ratio);
    return { side, ratio, roomWidth, ...velkoScreenSize(roomWidth, roomHeight) };
  }

  fit() {
    const above = this.measure(false);
    const beside = this.measure(true);
    const chosen = beside.width > above.width ? beside : above;
    document.body.classList.toggle('side', chosen.side);
    const ratio = chosen.ratio;
    this.canvas.style.width = chosen.width / ratio + 'px';
    this.canvas.style.height = chosen.height / ratio + 'px';
    // Centred, or nearly: on a whole CSS pixel (where Chromium places a
    // canvas) that is also a whole device pixel (at a ratio of 1.25 every
    // fourth), so that no dot is split.
    const centre = Math.floor((chosen.roomWidth - chosen.width) / 2 / ratio);
    let margin = centre;
    for (let step = 0; step <= 16 && step <= centre; ++step) {
      const device = (centre - step) * ratio;
      if (Math.abs(device - Math.round(device)) < 1e-6) {
        margin = centre - step;
        break;
      }
    }
    this.screen.style.marginLeft = margin + 'px';
    // The window it was chosen for.
    this.chosen = { ...chosen, windowWidth: window.innerWidth, windowHeight: window.innerHeight };
  }
}
