// Debian's Chromium, headless, driven through its DevTools protocol over a pipe (no network port,
// no npm package): open a page, evaluate in it, wait for a condition, collect its console errors
// and uncaught exceptions. Used by the page's test and benchmark. WebGL draws through SwiftShader,
// the CPU renderer, since the machine has no GPU.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const CHROMIUM = process.env.VELKRA_CHROMIUM || '/usr/bin/chromium';

async function launch({ width = 960, height = 540, autoplay = true, extraFlags = [] } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velkra-chromium-'));
  const flags = [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio',
    `--user-data-dir=${profile}`, `--window-size=${width},${height}`, '--remote-debugging-pipe',
  ];
  if (autoplay) flags.push('--autoplay-policy=no-user-gesture-required');
  const child = spawn(CHROMIUM, [...flags, ...extraFlags, 'about:blank'],
                      { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', chunk => { stderr = (stderr + chunk).slice(-4000); });
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  let buffered = '';
  fromBrowser.on('data', chunk => {
    buffered += chunk.toString();
    let end;
    while ((end = buffered.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      if (message.id && pending.has(message.id)) {
        const { resolve, reject } = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) reject(new Error(`${message.error.message} (${message.error.code})`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of listeners) listener(message);
      }
    }
  });
  const exited = new Promise(resolve => child.on('exit', resolve));
  exited.then(() => {
    for (const { reject } of pending.values()) reject(new Error('chromium exited: ' + stderr.trim()));
    pending.clear();
  });

  function send(method, params = {}, sessionId) {
    const id = nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      toBrowser.write(JSON.stringify(message) + '\0');
    });
  }

  async function open(url) {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    const page = {
      errors: [],   // console errors, uncaught exceptions and failed loads, as text
      console: [],  // every console message, as "type: text"
      send: (method, params) => send(method, params, sessionId),
      async evaluate(expression) {
        const result = await send('Runtime.evaluate',
                                  { expression, returnByValue: true, awaitPromise: true }, sessionId);
        if (result.exceptionDetails) {
          throw new Error('evaluate: ' + JSON.stringify(result.exceptionDetails.exception || result.exceptionDetails));
        }
        return result.result.value;
      },
      // Evaluates until the expression is true, every 50 ms, for at most `seconds`; an expression
      // that throws (the page not there yet) counts as false.
      async waitFor(expression, seconds, what) {
        const until = Date.now() + seconds * 1000;
        for (;;) {
          if (await page.evaluate(expression).catch(() => false)) return;
          if (Date.now() > until) throw new Error(`timed out after ${seconds} s waiting for ${what || expression}`);
          await new Promise(resolve => setTimeout(resolve, 50));
        }
      },
      close: () => send('Target.closeTarget', { targetId }),
    };
    listeners.push(message => {
      if (message.sessionId !== sessionId) return;
      const p = message.params;
      if (message.method === 'Runtime.consoleAPICalled') {
        const text = p.args.map(a => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
        page.console.push(`${p.type}: ${text}`);
        if (p.type === 'error' || p.type === 'assert') page.errors.push('console: ' + text);
      } else if (message.method === 'Runtime.exceptionThrown') {
        const d = p.exceptionDetails;
        page.errors.push('exception: ' + ((d.exception && d.exception.description) || d.text));
      } else if (message.method === 'Log.entryAdded' && p.entry.level === 'error') {
        page.errors.push(`log: ${p.entry.text}${p.entry.url ? ' ' + p.entry.url : ''}`);
      }
    });
    await page.send('Runtime.enable');
    await page.send('Log.enable');
    await page.send('Page.enable');
    await page.send('Page.navigate', { url });
    return page;
  }

  async function close() {
    try {
      await Promise.race([send('Browser.close'), new Promise(resolve => setTimeout(resolve, 3000))]);
    } catch (error) {
      // already gone
    }
    if (child.exitCode === null) child.kill('SIGKILL');
    await exited;
    // The browser's helpers may still be writing into the profile for a moment after it exits.
    for (let tries = 0; tries < 20 && fs.existsSync(profile); ++tries) {
      try {
        fs.rmSync(profile, { recursive: true, force: true });
      } catch (error) {
        await new Promise(resolve => setTimeout(resolve, 100));
      }
    }
  }

  return { send, open, close };
}

module.exports = { launch };
