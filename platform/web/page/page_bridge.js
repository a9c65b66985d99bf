'use strict';

// The page's side of the web machine (platform/web/web_machine.cpp), one per
// program run: it wakes the suspended program, queues key events, draws the
// screen, plays the speaker and hands over the finished file.

// The program runs ahead of the page's clock (web_machine.h): at least a
// frame and a half, so that each frame's screen is ready when it is drawn
// (a wake-up may come a few milliseconds late), and as far as the sound's
// latency asks, so that each tone can be scheduled at its moment; at most
// a quarter of a second.
const VELKO_RUN_AHEAD_FRAMES = 1.5;
const VELKO_RUN_AHEAD_SLACK_MILLISECONDS = 4;
const VELKO_RUN_AHEAD_MAX_MILLISECONDS = 250;
// Frames whose intervals tell the display's rate (the median of them: a
// frame missed now and then does not count).
const VELKO_FRAME_INTERVALS_KEPT = 9;
// About -12 dBFS, as the terminal plays it.
const VELKO_SPEAKER_LEVEL = 0.25;
// The edges of a tone rise and fall over a few milliseconds: no click.
const VELKO_EDGE_SECONDS = 0.002;
// An output report older than this is not trusted for the clocks' pairing.
const VELKO_STAMP_STALE_MILLISECONDS = 100;
// Slack on the sound's latency: the program may wake a millisecond or two
// late, and the clocks' pairing jitters.
const VELKO_LATENCY_SLACK_MILLISECONDS = 10;

class VelkoPage {
  constructor(canvas, audioContext, onEnd) {
    this.context = canvas.getContext('2d', { alpha: false });
    this.onEnd = onEnd;
    this.keys = [];
    this.keysPressed = 0;
    this.lastKeyAt = -Infinity;
    this.wakeUp = null;
    this.timer = null;
    this.heap = null;
    this.text = 0;
    this.downloads = [];
    this.tones = []; // [performance.now() milliseconds, hertz (0: silent)]
    this.ended = null;
    this.startedAt = null;
    this.endedAt = null;
    this.speaker = audioContext ? new VelkoSpeaker(audioContext) : null;
    this.clockStarts = []; // each start of the program's clock (performance.now() ms)
    // The frames (web_machine.h): the machine's drawing, the frame being
    // drawn (its requestAnimationFrame time, null outside one), the display's
    // frame interval.
    this.draw = null;
    this.frameAt = null;
    this.frameRequested = false;
    this.frameTimer = null;
    this.lastFrameAt = null;
    this.frameIntervals = [];
    this.frameInterval = 1000 / 60;
    this.onRead = null; // what the screen shows, as text (page_reading.js)
    this.onRefused = null; // a character typed that the PC's set lacks
    const channel = new MessageChannel();
    channel.port1.onmessage = () => this.wake();
    this.yieldPort = channel.port2;
  }

  // The program waits for a key or at most milliseconds (-1: no limit).
  wait(milliseconds, wakeUp) {
    this.wakeUp = wakeUp;
    if (this.keys.length > 0 || milliseconds === 0) {
      // A yield: back at once, after the page had its turn (a message is not
      // held back like a nested timer).
      this.yieldPort.postMessage(0);
    } else if (milliseconds > 0) {
      // Whole milliseconds, rounded up: a timer that fired early would leave
      // a short wait, which a browser holds back to 4 ms when timers nest.
      this.timer = setTimeout(() => this.wake(), Math.ceil(milliseconds));
    }
  }

  wake() {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    const wakeUp = this.wakeUp;
    if (!wakeUp) return;
    this.wakeUp = null;
    try {
      wakeUp();
    } catch (e) {
      // The program's end unwinds through here (exit()).
      if (!(e && e.name === 'ExitStatus')) throw e;
    }
  }

  pushKey(key, modifiers) {
    if (this.ended) return;
    ++this.keysPressed;
    this.lastKeyAt = performance.now();
    this.keys.push({ key, modifiers });
    if (this.wakeUp && this.timer !== null) this.wake();
    else if (this.wakeUp) this.yieldPort.postMessage(0);
  }

  nextKey() {
    return this.keys.length > 0 ? this.keys.shift() : null;
  }

  // The machine's drawing: draw(frame, interval) draws what frame shows and
  // returns when to draw again (-1: once a screen is kept).
  attach(draw) {
    this.draw = draw;
    this.requestFrame();
  }

  pictureKept() {
    if (this.frameTimer !== null) {
      clearTimeout(this.frameTimer);
      this.frameTimer = null;
    }
    this.requestFrame();
  }

  requestFrame() {
    if (this.frameRequested || !this.draw) return;
    this.frameRequested = true;
    requestAnimationFrame((at) => this.onFrame(at));
  }

  onFrame(at) {
    this.frameRequested = false;
    if (!this.draw) return;
    if (this.lastFrameAt !== null && at - this.lastFrameAt > 2 && at - this.lastFrameAt < 100) {
      this.frameIntervals.push(at - this.lastFrameAt);
      if (this.frameIntervals.length > VELKO_FRAME_INTERVALS_KEPT) this.frameIntervals.shift();
      const sorted = this.frameIntervals.slice().sort((a, b) => a - b);
      this.frameInterval = sorted[sorted.length >> 1];
    }
    this.lastFrameAt = at;
    this.frameAt = at;
    const next = this.draw(at, this.frameInterval);
    this.frameAt = null;
    if (next < 0) return;
    // Frames only while something is to be drawn; a blink change far off
    // waits for its time.
    const wait = next - performance.now() - 2 * this.frameInterval;
    if (wait <= 0) {
      this.requestFrame();
    } else {
      this.frameTimer = setTimeout(() => {
        this.frameTimer = null;
        this.requestFrame();
      }, wait);
    }
  }

  runAheadMilliseconds() {
    const picture = VELKO_RUN_AHEAD_FRAMES * this.frameInterval + VELKO_RUN_AHEAD_SLACK_MILLISECONDS;
    const sound = this.speaker ? this.speaker.latencyMilliseconds() : 0;
    return Math.min(VELKO_RUN_AHEAD_MAX_MILLISECONDS, Math.max(picture, sound));
  }

  clockStarted(atMilliseconds) {
    this.clockStarts.push(atMilliseconds);
  }

  present(heap, pixels, text) {
    this.heap = heap;
    this.text = text;
    const rgba = new Uint8ClampedArray(heap.buffer, pixels, 720 * 400 * 4);
    this.context.putImageData(new ImageData(rgba, 720, 400), 0, 0);
  }

  // The characters and attributes of the displayed text buffer.
  cells() {
    if (!this.heap) return null;
    return Array.from(this.heap.subarray(this.text, this.text + 80 * 25 * 2));
  }

  refused(character) {
    if (this.onRefused) this.onRefused(character);
  }

  read(reading) {
    if (this.onRead) this.onRead(reading);
  }

  tone(atMilliseconds, hertz) {
    this.tones.push([atMilliseconds, hertz]);
    if (this.speaker) this.speaker.set(atMilliseconds, hertz);
  }

  deliver(name, bytes) {
    this.downloads.push({ name, size: bytes.length });
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  programEnded(exitCode, report) {
    this.endedAt = performance.now();
    // The program's memory is gone: the last screen stays as drawn.
    this.draw = null;
    if (this.frameTimer !== null) clearTimeout(this.frameTimer);
    this.frameTimer = null;
    this.ended = { exitCode, report };
    if (this.speaker) this.speaker.stop();
    this.onEnd(this.ended);
  }
}

// The PC speaker: Web Audio's square oscillator, which is band-limited, its
// frequency and level changed at the moments the program's clock gives.
class VelkoSpeaker {
  constructor(audioContext) {
    this.audio = audioContext;
    this.oscillator = audioContext.createOscillator();
    this.oscillator.type = 'square';
    this.gain = audioContext.createGain();
    this.gain.gain.value = 0;
    this.oscillator.connect(this.gain).connect(audioContext.destination);
    this.oscillator.start();
    this.last = 0;
    this.largestLead = 0;
  }

  // The output's latest report of what it plays when: {contextTime,
  // performanceTime}, or null while it has none (before the context runs)
  // or only an old one (some outputs report nothing for their first second).
  outputStamp() {
    const stamp = this.audio.getOutputTimestamp ? this.audio.getOutputTimestamp() : null;
    if (!stamp || !(stamp.performanceTime > 0)) return null;
    if (performance.now() - stamp.performanceTime > VELKO_STAMP_STALE_MILLISECONDS) return null;
    return stamp;
  }

  // A moment on the page's clock (performance.now() milliseconds) on the
  // audio clock: when the output plays that sample, from the pair of both
  // that the output last reported (the two clocks drift), or else from the
  // latencies the context states.
  audioTime(atMilliseconds) {
    const stamp = this.outputStamp();
    if (stamp) return stamp.contextTime + (atMilliseconds - stamp.performanceTime) / 1000;
    return this.audio.currentTime + (atMilliseconds - performance.now()) / 1000 -
      this.statedLatencySeconds();
  }

  statedLatencySeconds() {
    return (this.audio.baseLatency || 0) + (this.audio.outputLatency || 0);
  }

  // How long after now the earliest sample scheduled now is played (ms):
  // the audio clock's lead over what the output plays, a render quantum of
  // 128 samples, and slack for the clocks' jitter.
  // The audio clock moves in the output's blocks, so the lead is the
  // largest seen.
  latencyMilliseconds() {
    const stamp = this.outputStamp();
    const lead = stamp
      ? (this.audio.currentTime - stamp.contextTime) * 1000 - (performance.now() - stamp.performanceTime)
      : this.statedLatencySeconds() * 1000;
    this.largestLead = Math.max(this.largestLead, lead);
    return this.largestLead + (128 / this.audio.sampleRate) * 1000 + VELKO_LATENCY_SLACK_MILLISECONDS;
  }

  // The speaker changes at a moment of the page's clock; the audio clock
  // cannot go back, so a change that comes too late is played at once.
  set(atMilliseconds, hertz) {
    const at = Math.max(this.audioTime(atMilliseconds), this.audio.currentTime, this.last);
    this.last = at;
    if (hertz > 0) {
      this.oscillator.frequency.setValueAtTime(Math.min(hertz, this.audio.sampleRate / 2), at);
      this.gain.gain.setTargetAtTime(VELKO_SPEAKER_LEVEL, at, VELKO_EDGE_SECONDS);
    } else {
      this.gain.gain.setTargetAtTime(0, at, VELKO_EDGE_SECONDS);
    }
  }

  stop() {
    const at = Math.max(this.audio.currentTime, this.last);
    this.gain.gain.setTargetAtTime(0, at, VELKO_EDGE_SECONDS);
    this.oscillator.stop(at + 0.1);
  }
}
