// The page around velkra's canvas: fetches the data files into the program's file system, plays the
// decoded music through Web Audio and tells the program the time heard, starts the sound at the
// viewer's first click or key where the browser holds it back, toggles full screen (F or a
// double-click), offers to play again at the end, and shows every failure on the page as well as
// in the console. ?start=POSITION plays from there, ?at=POSITION shows that frame still.
'use strict';

const page = {
  state: 'loading',
  progressSeen: [],   // every loading bar state the program drew
  decoded: null,      // frames, channels and rate of the decoded music
  framesDrawn: 0,
  firstFrame: 0,      // performance.now() of the first demo frame: milliseconds from the navigation
  errLines: [],       // the program's standard error, the last lines kept for a failure's account
  context: null,
  buffer: null,
  source: null,
  start: 0,
  origin: 0,          // the audio context's time at which the music's time 0 was heard
  over: false,

  setState(state) {
    this.state = state;
    document.body.dataset.state = state;
  },

  say(text) {
    const line = document.getElementById('message');
    line.textContent = text;
  },

  failed(message, detail) {
    const lines = [message];
    if (detail) lines.push(detail.trim());
    else if (this.errLines.length) lines.push(...this.errLines.slice(-2).filter(l => l !== message));
    const text = lines.join('\n');
    console.error('velkra: ' + text);
    const line = document.getElementById('message');
    line.className = 'failed';
    line.textContent = text;
    document.getElementById('again').hidden = true;
    if (this.source) this.source.stop();
    this.setState('failed');
  },

  progress(value) {
    this.progressSeen.push(value);
  },

  music(pointer, frames, channels, rate) {
    this.decoded = { frames, channels, rate };
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      this.failed('This browser has no Web Audio: the music cannot play.', '');
      return;
    }
    this.context = new Context();
    this.buffer = this.context.createBuffer(channels, frames, rate);
    const samples = HEAP16.subarray(pointer >> 1, (pointer >> 1) + frames * channels);
    for (let c = 0; c < channels; ++c) {
      const out = this.buffer.getChannelData(c);
      for (let i = 0, k = c; i < frames; ++i, k += channels) out[i] = samples[k] / 32768;
    }
  },

  ready(start) {
    this.start = start;
    if (this.context.state === 'running') {
      this.play();
      return;
    }
    // The browser holds the sound back until the viewer does something: one click or key starts it.
    this.setState('waiting');
    this.say('Click or press a key to start');
    const begin = () => {
      removeEventListener('pointerdown', begin);
      removeEventListener('keydown', begin);
      this.context.resume().then(() => this.play());
    };
    addEventListener('pointerdown', begin);
    addEventListener('keydown', begin);
  },

  play() {
    if (this.state === 'failed') return;
    if (this.source) this.source.onended = null;
    const source = this.context.createBufferSource();
    source.buffer = this.buffer;
    source.connect(this.context.destination);
    const at = this.context.currentTime;
    source.start(at, this.start);
    source.onended = () => this.end();
    this.source = source;
    this.origin = at - this.start;
    this.over = false;
    this.say('');
    document.getElementById('again').hidden = true;
    this.setState('playing');
  },

  end() {
    this.over = true;
    this.source = null;
    document.getElementById('again').hidden = false;
    this.setState('ended');
  },

  // The music's time heard now: the context's time of the sample leaving the speakers (its output
  // latency taken off), not the time of the samples being mixed.
  heardTime() {
    if (this.state !== 'playing') return -1;
    if (++this.framesDrawn === 1) this.firstFrame = performance.now();
    const context = this.context;
    let now = context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
    if (context.getOutputTimestamp) {
      const stamp = context.getOutputTimestamp();
      if (stamp.contextTime > 0) now = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    }
    return Math.max(this.start, now - this.origin);
  },

  ended() {
    return this.over;
  },

  still(at) {
    this.setState('still');
  },

  toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  },
};

// The program's options from the page's address.
function pageArguments() {
  const query = new URLSearchParams(location.search);
  const args = [];
  for (const name of ['start', 'at']) {
    if (query.has(name)) args.push('--' + name, query.get(name));
  }
  return args;
}

// The data files, fetched before the program starts; listed by the build in files.txt.
async function fetchData() {
  const list = await fetch('data/files.txt');
  if (!list.ok) throw new Error('Failed to load data/files.txt (HTTP ' + list.status + ')');
  const names = (await list.text()).split('\n').filter(name => name);
  FS.mkdir('/data');
  await Promise.all(names.map(async name => {
    let response;
    try {
      response = await fetch('data/' + name);
    } catch (error) {
      throw new Error('Failed to load data/' + name + ' (' + error.message + ')');
    }
    if (!response.ok) throw new Error('Failed to load data/' + name + ' (HTTP ' + response.status + ')');
    FS.writeFile('/data/' + name, new Uint8Array(await response.arrayBuffer()));
  }));
  FS.chdir('/data');
}

var Module = {
  canvas: document.getElementById('canvas'),
  arguments: pageArguments(),
  print: text => console.log(text),
  printErr: text => {
    page.errLines.push(text);
    console.warn(text);
  },
  preRun: [() => {
    Module.addRunDependency('data');
    fetchData().then(() => Module.removeRunDependency('data'), error => page.failed(error.message, ''));
  }],
  onAbort: what => page.failed('velkra stopped: ' + what, ''),
  page,
};

document.getElementById('again').addEventListener('click', () => page.play());
addEventListener('keydown', event => {
  if (event.key === 'f' || event.key === 'F') page.toggleFullScreen();
});
addEventListener('dblclick', () => page.toggleFullScreen());
window.addEventListener('error', event => page.failed(String(event.message), ''));
