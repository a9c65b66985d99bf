'use strict';

// The page's side of the web machine (platform/web/web_machine.cpp), one per
// program run: it wakes the suspended program, queues key events, draws the
// screen, plays the speaker and hands over the finished file.

// How far ahead of the audio clock tones are scheduled, so that a tone
// stamped on the program's clock is never already late when it arrives.
const VELKO_AUDIO_LEAD_SECONDS = 0.05;
// About -12 dBFS, as the terminal plays it.
const VELKO_SPEAKER_LEVEL = 0.25;
// The edges of a tone rise and fall over a few milliseconds: no click.
const VELKO_EDGE_SECONDS = 0.002;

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
      this.timer = setTimeout(() => this.wake(), milliseconds);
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
  }

  // A moment on the page's clock (performance.now() milliseconds) on the
  // audio clock, from the pair of both that the output last reported: the
  // audio clock stands still until the context runs, and the two drift.
  audioTime(atMilliseconds) {
    const stamp = this.audio.getOutputTimestamp ? this.audio.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0) {
      return stamp.contextTime + (atMilliseconds - stamp.performanceTime) / 1000 +
        VELKO_AUDIO_LEAD_SECONDS;
    }
    return this.audio.currentTime + (atMilliseconds - performance.now()) / 1000 +
      VELKO_AUDIO_LEAD_SECONDS;
  }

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
