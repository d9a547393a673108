// The page's figures in Debian's headless Chromium, for web_page_bench.sh: the time from navigation
// to the first demo frame, and the frames a second drawn from each moment for a while. Prints
// "first_frame SECONDS" and "fps MOMENT FPS" lines.
// Usage: node web_page_bench.js BROWSER_JS URL SECONDS MOMENT...
'use strict';
const path = require('path');
const [browserJs, url, seconds, ...moments] = process.argv.slice(2);
const { launch } = require(path.resolve(browserJs));
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

async function run(address, body) {
  const browser = await launch();
  try {
    const page = await browser.open(address);
    await page.waitFor("document.body.dataset.state === 'playing' && page.framesDrawn > 0", 180, 'the first frame');
    await body(page);
  } finally {
    await browser.close();
  }
}

async function main() {
  // performance.now() counts from the navigation's start.
  await run(url, async page => {
    console.log(`first_frame ${(await page.evaluate('page.firstFrame') / 1000).toFixed(3)}`);
  });
  for (const moment of moments) {
    await run(`${url}?start=${moment}`, async page => {
      const before = await page.evaluate('({ frames: page.framesDrawn, wall: performance.now() })');
      await sleep(Number(seconds) * 1000);
      const after = await page.evaluate('({ frames: page.framesDrawn, wall: performance.now() })');
      console.log(`fps ${moment} ${((after.frames - before.frames) * 1000 / (after.wall - before.wall)).toFixed(2)}`);
    });
  }
}
main().catch(error => {
  console.error('web_page_bench: ' + error.message);
  process.exit(1);
});
