#!/usr/bin/env node
// Reads pages in headless Chromium and prints their text as a visitor
// sees it, for the site search's test of what it indexes
// (t/search-browser.t). Reads a JSON list of addresses from the file named
// by its one argument and prints a JSON list of texts, one per address:
// the innerText of the page's <main>, or of its body with every <nav>
// hidden (what the search takes from a page).
'use strict';

const fs = require('fs');
const { chromium } = require('playwright-core');

(async () => {
  const urls = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
  const page = await browser.newPage();
  const texts = [];
  for (const url of urls) {
    await page.goto(url, { waitUntil: 'load' });
    texts.push(
      await page.evaluate(() => {
        const main = document.querySelector('main');
        if (main) return main.innerText;
        for (const nav of document.querySelectorAll('nav')) {
          nav.style.setProperty('display', 'none', 'important');
        }
        return document.body ? document.body.innerText : '';
      }),
    );
  }
  await browser.close();
  process.stdout.write(JSON.stringify(texts));
})().catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
