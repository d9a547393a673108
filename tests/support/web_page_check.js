// The page's checks in Debian's headless Chromium, for web_page_test.sh: one line "ok: ..." or
// "FAIL: ..." per check, which the script counts. Every deadline is generous (the page decodes in
// about 5 s and draws 6 to 13 frames a second on a loaded machine with SwiftShader).
// Usage: node web_page_check.js BROWSER_JS BASE_URL REFERENCE_DIR NATIVE_FRAMES MOMENT...
//   BASE_URL serves the built page at /site/, the page without music.ogg at /nomusic/ and the page
//   with an undecodable music.ogg at /badmusic/; REFERENCE_DIR holds velkra-capture's at_T.png for
//   each moment T.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const [browserJs, base, references, nativeFrames, ...moments] = process.argv.slice(2);
const { launch } = require(path.resolve(browserJs));

function check(what, ok, evidence) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}${evidence !== undefined ? ` (${evidence})` : ''}`);
  return ok;
}
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const state = 'document.body.dataset.state';

// Opens the page in a browser of its own and runs body on it; a failure inside is a failed check.
async function withPage(what, url, options, body) {
  const browser = await launch(options);
  try {
    const page = await browser.open(url);
    await body(page);
  } catch (error) {
    check(what, false, error.message);
  } finally {
    await browser.close();
  }
}

function noErrors(what, page) {
  check(`${what}: no console error or uncaught exception`, page.errors.length === 0, page.errors.join(' | '));
}

async function screenshotMean(page) {
  const shot = await page.send('Page.captureScreenshot', { format: 'png' });
  const file = path.join(references, `shot_${Date.now()}.png`);
  fs.writeFileSync(file, Buffer.from(shot.data, 'base64'));
  return Number(execFileSync('convert', [file, '-colorspace', 'Gray', '-format', '%[fx:mean*255]', 'info:']).toString());
}

async function main() {
  // The demo as a viewer gets it where the browser lets the sound start by itself.
  await withPage('plays', `${base}/site/`, {}, async page => {
    const seen = [];
    const until = Date.now() + 120000;
    let now = '';
    while (now !== 'playing' && now !== 'failed' && Date.now() < until) {
      now = await page.evaluate(`document.body ? ${state} : ''`);
      if (seen[seen.length - 1] !== now) seen.push(now);
      await sleep(20);
    }
    check('the loading bar, then the demo', seen.join(' ') === ' loading playing' || seen.join(' ') === 'loading playing',
          `states seen: ${seen.join(' ')}`);
    const progress = await page.evaluate('page.progressSeen');
    const rising = progress.every((p, i) => i === 0 || p >= progress[i - 1]);
    check('the loading bar moves while the music decodes', rising && new Set(progress).size >= 3 &&
          progress[progress.length - 1] >= 0.99, `bar states ${JSON.stringify(progress.map(p => +p.toFixed(2)))}`);
    const decoded = await page.evaluate('page.decoded && page.decoded.frames');
    check(`the page decodes as many sample frames as the native player (${nativeFrames})`,
          decoded === Number(nativeFrames), `page: ${decoded}`);

    const sample = () => page.evaluate('({ heard: page.heardTime(), frames: page.framesDrawn, wall: performance.now() })');
    const first = await sample();
    await sleep(4000);
    const second = await sample();
    const heard = second.heard - first.heard;
    const wall = (second.wall - first.wall) / 1000;
    check('the audio clock advances with the wall clock', Math.abs(heard - wall) < 0.5,
          `${heard.toFixed(2)} s heard in ${wall.toFixed(2)} s`);
    check('frames are drawn as the clock advances', second.frames - first.frames >= 4,
          `${second.frames - first.frames} frames in ${wall.toFixed(2)} s`);
    const mean = await screenshotMean(page);
    check('the demo shows on the page', mean > 10, `mean grey ${mean.toFixed(1)}`);
    noErrors('playing', page);
  });

  // Where the browser holds the sound back, the page waits for one click.
  await withPage('waits for a gesture', `${base}/site/`, { autoplay: false }, async page => {
    await page.waitFor(`${state} === 'waiting' || ${state} === 'failed'`, 120);
    const message = await page.evaluate("document.getElementById('message').textContent");
    check('without autoplay the page asks for a click', /click/i.test(message), message);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await page.send('Input.dispatchMouseEvent', { type, x: 480, y: 270, button: 'left', clickCount: 1 });
    }
    await page.waitFor(`${state} === 'playing'`, 20, 'playing after the click');
    check('one click starts the sound and the demo', true);
    noErrors('after a click', page);
  });

  // ?start= in musical form: bar 34 starts at row 1088, 46.9 s in.
  await withPage('starts later', `${base}/site/?start=34:0`, {}, async page => {
    await page.waitFor(`${state} === 'playing'`, 120);
    const heard = await page.evaluate('page.heardTime()');
    check('?start=34:0 plays from bar 34', heard >= 1088 / 23.2 - 0.01 && heard < 1088 / 23.2 + 3, `heard ${heard}`);
    for (const type of ['keyDown', 'keyUp']) {
      await page.send('Input.dispatchKeyEvent',
                      { type, key: 'f', code: 'KeyF', windowsVirtualKeyCode: 70, text: type === 'keyDown' ? 'f' : undefined });
    }
    await page.waitFor('!!document.fullscreenElement', 10, 'full screen').catch(() => {});
    const full = await page.evaluate('!!document.fullscreenElement');
    for (const clickCount of [1, 2]) {
      for (const type of ['mousePressed', 'mouseReleased']) {
        await page.send('Input.dispatchMouseEvent', { type, x: 100, y: 100, button: 'left', clickCount });
      }
    }
    await page.waitFor('!document.fullscreenElement', 10, 'a window again').catch(() => {});
    const windowed = await page.evaluate('!document.fullscreenElement');
    check('F goes full screen and a double-click comes back', full && windowed, `full ${full}, windowed after ${windowed}`);
    noErrors('?start=', page);
  });

  // The end: the last frame stays and the page offers to play again.
  await withPage('ends', `${base}/site/?start=98.5`, {}, async page => {
    await page.waitFor(`${state} === 'ended'`, 120, 'the end');
    const again = await page.evaluate("!document.getElementById('again').hidden");
    const mean = await screenshotMean(page);
    check('at the end the last frame stays with a way to play again', again && mean > 1,
          `button shown ${again}, mean grey ${mean}`);
    await page.evaluate("document.getElementById('again').click()");
    await page.waitFor(`${state} === 'playing' || ${state} === 'ended'`, 10, 'playing again');
    const heard = await page.evaluate('page.heardTime()');
    check('play again plays from the same moment', heard === -1 || heard >= 98.5, `heard ${heard}`);
    noErrors('at the end', page);
  });

  // ?at= against the native capture of the same moment.
  for (const moment of moments) {
    await withPage(`?at=${moment}`, `${base}/site/?at=${moment}`, {}, async page => {
      await page.waitFor(`${state} === 'still' || ${state} === 'failed'`, 120);
      const url = await page.evaluate("document.getElementById('canvas').toDataURL('image/png')");
      const file = path.join(references, `page_${moment}.png`);
      fs.writeFileSync(file, Buffer.from(url.split(',')[1], 'base64'));
      let psnr = 0;
      try {
        execFileSync('compare', ['-metric', 'PSNR', file, path.join(references, `at_${moment}.png`), 'null:'],
                     { stdio: ['ignore', 'ignore', 'pipe'] });
        psnr = Infinity;
      } catch (error) {
        psnr = Number(error.stderr.toString().trim());
      }
      check(`?at=${moment} matches velkra-capture --at ${moment} (PSNR >= 30 dB)`, psnr >= 30, `${psnr} dB`);
      noErrors(`?at=${moment}`, page);
    });
  }

  // Failures are shown on the page, never a blank canvas.
  const failures = [
    ['a missing music.ogg', `${base}/nomusic/`, /music\.ogg.*404/, {}],
    ['an undecodable music.ogg', `${base}/badmusic/`, /Failed to load music music\.ogg/, {}],
    ['a position that is none', `${base}/site/?start=soon`, /\?start=soon/, {}],
    ['a browser without WebGL', `${base}/site/`, /WebGL 2/, { extraFlags: ['--disable-3d-apis'] }],
  ];
  for (const [what, url, expected, options] of failures) {
    await withPage(what, url, options, async page => {
      await page.waitFor(`${state} === 'failed'`, 120, 'the failure');
      const message = await page.evaluate("document.getElementById('message').textContent");
      check(`${what} is shown on the page`, expected.test(message), message);
      check(`${what} is told in the console`, page.errors.some(e => expected.test(e)), page.errors.join(' | '));
    });
  }
}

main().catch(error => {
  check('the checks ran', false, error.stack);
});
