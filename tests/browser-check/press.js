#!/usr/bin/env node
// Presses the button of forms the way a visitor does, in headless
// Chromium, and tells what came back. The test that calls it (t/common-browser.t)
// builds the pages and judges the answers; this file only drives the
// browser. Reads a job as JSON from the file named by its one argument:
//
//   { "resolve": ["evil.test"],        host names that lead to 127.0.0.1
//     "steps": [ { "name": "...", "url": "http://.../page.html",
//                  "viewport": "desktop" | "phone",
//                  "fill": { "field name": "text typed", ... },
//                  "honeypot": "text"  (typed into the hidden field, as a robot would),
//                  "presses": 1        (the page is opened again before each) } ] }
//
// and prints one JSON line per step: { name, statuses: [..], text (the
// body text after the last press), fields (name => value of the form on
// that page), width (how wide the form page was laid out), error }.
'use strict';

const fs = require('fs');
const { chromium } = require('playwright-core');

const VIEWPORTS = {
  desktop: { viewport: { width: 1280, height: 900 } },
  phone: { viewport: { width: 375, height: 740 }, isMobile: true, hasTouch: true },
};

async function press(context, step) {
  const page = await context.newPage();
  const out = { name: step.name, statuses: [], text: '', fields: {}, width: 0 };
  try {
    for (let i = 0; i < (step.presses || 1); i++) {
      await page.goto(step.url);
      out.width = await page.evaluate(() => document.documentElement.scrollWidth);
      for (const [name, value] of Object.entries(step.fill || {})) {
        const field = page.locator(`form [name="${name}"]`).first();
        // A box to tick (accepting terms) is clicked, not typed into.
        if ((await field.getAttribute('type')) === 'checkbox') {
          await field.check();
          continue;
        }
        // Typed key by key, as a visitor types, so the page's own
        // handling of input (none, here) sees real events.
        await field.click();
        await field.pressSequentially(value);
      }
      if (step.honeypot !== undefined) {
        await page.evaluate((text) => {
          document.querySelector('[name=pq_website]').value = text;
        }, step.honeypot);
      }
      const [response] = await Promise.all([
        page.waitForNavigation(),
        page.locator('form button[type=submit], form input[type=submit]').first().click(),
      ]);
      out.statuses.push(response ? response.status() : 0);
    }
    out.text = await page.textContent('body');
    out.fields = await page.evaluate(() => {
      const got = {};
      for (const el of document.querySelectorAll('form [name]')) got[el.name] = el.value;
      return got;
    });
  } catch (err) {
    out.error = err.message.split('\n')[0];
  }
  await page.close();
  return out;
}

async function main() {
  const job = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  const args = ['--disable-gpu'];
  if (job.resolve && job.resolve.length) {
    args.push(`--host-resolver-rules=${job.resolve.map((h) => `MAP ${h} 127.0.0.1`).join(',')}`);
  }
  // Chromium's sandbox cannot start as root; anyone else keeps it.
  const browser = await chromium.launch({
    executablePath: job.chromium || '/usr/bin/chromium',
    chromiumSandbox: process.getuid() !== 0,
    args,
  });
  try {
    const contexts = {};
    for (const step of job.steps) {
      const vp = step.viewport || 'desktop';
      if (!contexts[vp]) contexts[vp] = await browser.newContext(VIEWPORTS[vp]);
      process.stdout.write(`${JSON.stringify(await press(contexts[vp], step))}\n`);
    }
  } finally {
    await browser.close();
  }
}

main().catch((err) => {
  process.stderr.write(`${err.stack || err}\n`);
  process.exit(2);
});
