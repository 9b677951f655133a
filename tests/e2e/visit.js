// SPDX-License-Identifier: MIT
// The visitor's and the owner's side of the end-to-end test: headless
// Chromium on the local site perl-qorver-tryout serves, through the pages
// with the snippets pasted in, pressing each button once, as a person would.
// Each step checks the page it ends on and the mail the scripts sent, saves
// a screenshot, and every page met is checked with axe-core (WCAG 2.2 A and
// AA) at desktop and phone width: a serious or critical violation fails.
//
//   node visit.js SITE_URL SHOTS_DIR SITE_DIR [FAQ_FILE]
//
// SITE_DIR is the try-out's working folder: the owner reads each script's
// one-time admin code from its data folder there, as from the host by FTP.
'use strict';

const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const [site, shots, siteDir, faqFile] = process.argv.slice(2);
if (!site || !shots || !siteDir) {
  console.error('usage: node visit.js SITE_URL SHOTS_DIR SITE_DIR [FAQ_FILE]');
  process.exit(2);
}
fs.mkdirSync(shots, { recursive: true });
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const WIDTHS = { desktop: 1280, phone: 375 };
const failures = [];
const checkedPages = new Set();
let stepName = '';

function fail(message) {
  failures.push(`${stepName}: ${message}`);
  console.log(`  FAIL ${message}`);
}
function check(ok, message) {
  if (ok) console.log(`  ok   ${message}`);
  else fail(message);
  return ok;
}

function findChromium() {
  if (process.env.PQ_CHROMIUM) return process.env.PQ_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':').concat(['/usr/bin'])) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium found on PATH (Debian: apt-get install chromium)');
}

// Runs axe on the page at both widths; the page is left at desktop width.
async function accessibility(page, label) {
  const key = page.url().replace(/[?#].*$/, '') + ' ' + label;
  if (checkedPages.has(key)) return;
  checkedPages.add(key);
  for (const [name, width] of Object.entries(WIDTHS)) {
    await page.setViewportSize({ width, height: 900 });
    await page.evaluate(axeSource);
    const result = await page.evaluate(() =>
      // eslint-disable-next-line no-undef
      axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] } }));
    const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    for (const v of bad) {
      fail(`axe ${v.impact} at ${name} on ${label} (${page.url()}): ${v.id}: ${v.help} ` +
           v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', '));
    }
  }
  await page.setViewportSize({ width: WIDTHS.desktop, height: 900 });
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
}

// Mails recorded so far, newest first, as the mail view shows them.
async function mails(page) {
  const response = await page.request.get(new URL('/tryout/mail.html', site).href);
  const html = await response.text();
  const out = [];
  for (const m of html.matchAll(/<div class="mail"><pre>([\s\S]*?)<\/pre><pre>([\s\S]*?)<\/pre><\/div>/g)) {
    const unescape = (t) => t.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
    out.push({ head: unescape(m[1]), body: unescape(m[2]) });
  }
  return out;
}

async function waitForMail(page, test, ms = 8000) {
  const end = Date.now() + ms;
  for (;;) {
    const found = (await mails(page)).find(test);
    if (found || Date.now() > end) return found;
    await page.waitForTimeout(200);
  }
}

// The first address in a mail body that leads back to the local site.
function linkIn(mail, pattern) {
  const origin = new URL(site).origin;
  const links = (mail.body.match(/https?:\/\/[^\s<>"')]+/g) || []).filter((u) => u.startsWith(origin));
  return links.find((u) => !pattern || pattern.test(u));
}

// Fills the fields of a form a visitor can see and reach: hidden fields and
// the robot trap (off-screen, out of the tab order) are left alone.
async function fillForm(form, values) {
  const fields = await form.locator('input, textarea, select').all();
  for (const field of fields) {
    if (!(await field.isVisible())) continue;
    // Moved out of sight and out of the tab order: the trap, not for people.
    if (await field.evaluate((el) => el.tabIndex < 0 || !!el.closest('[aria-hidden="true"]'))) continue;
    const type = ((await field.getAttribute('type')) || 'text').toLowerCase();
    const name = ((await field.getAttribute('name')) || '').toLowerCase();
    const tag = await field.evaluate((el) => el.tagName.toLowerCase());
    if (['submit', 'button', 'reset', 'image', 'hidden'].includes(type)) continue;
    if (type === 'checkbox' || type === 'radio') {
      if ((await field.getAttribute('required')) !== null || /agree|eula|accept|terms/.test(name)) {
        await field.check();
      }
      continue;
    }
    if (tag === 'select') continue;
    // The autocomplete hint says what a browser would fill in; the name
    // is the next best guide.
    const hint = ((await field.getAttribute('autocomplete')) || '').toLowerCase();
    let value = { username: values.user, email: values.email, name: 'Ann Visitor',
                  'current-password': values.password, 'new-password': values.password }[hint] ?? null;
    for (const [pattern, v] of value === null ? values : []) {
      if (pattern.test(name)) { value = v; break; }
    }
    if (value === null) {
      if (type === 'email') value = values.email;
      else if (type === 'password') value = values.password;
      else if (tag === 'textarea') value = values.text;
      else continue;
    }
    await field.fill(value);
  }
}

// A person takes a few seconds to fill a form in; the scripts' own form
// pages refuse one sent faster (their signed token has a minimum age).
let loadedAt = Date.now();
async function submit(page, form) {
  if (await form.locator('input[name=pq_token]').count()) {
    const wait = 3500 - (Date.now() - loadedAt);
    if (wait > 0) await page.waitForTimeout(wait);
  }
  const button = form.locator('button[type=submit], button:not([type]), input[type=submit]').first();
  await Promise.all([page.waitForNavigation({ timeout: 15000 }), button.click()]);
}

function visitorValues(tag, extra = []) {
  const v = extra.concat([
    [/friend/, `friend.${tag}@example.net`],
    [/^(user|login|username|account)/, `ann${tag}`],
    [/name/, 'Ann Visitor'],
    [/subject|title/, `Hello from Ann ${tag}`],
    [/^q$|query|search|words/, 'sourdough'],
    [/mail/, `ann.${tag}@example.org`],
    [/homepage|url|site/, ''],
    [/pass/, 'Correct-Horse-Battery-42'],
  ]);
  v.email = `ann.${tag}@example.org`;
  v.user = `ann${tag}`;
  v.password = 'Correct-Horse-Battery-42';
  v.text = `A message typed in the browser (${tag}).`;
  return v;
}

async function kindPage(page, kind) {
  const response = await page.goto(new URL(`/tryout/${kind}.html`, site).href);
  if (!response || response.status() !== 200) return null;
  await accessibility(page, `${kind} page with pasted snippets`);
  return page;
}

// The pasted form of a kind's page: the first form whose action is a script.
function pastedForm(page) {
  return page.locator('.snippet form').first();
}

async function noErrorPage(page, what) {
  const status = await page.evaluate(() => document.title + ' ' + document.body.innerText.slice(0, 2000));
  return check(!/something went wrong|internal server error|could not be saved/i.test(status), `${what}: no error page`);
}

// Opens a link from a mail. A page that only asks to press a button (so
// that a mail scanner fetching the link changes nothing) gets its press.
async function followMailLink(page, link) {
  await page.goto(link);
  const form = page.locator('form').filter({ has: page.locator('button[type=submit], button:not([type]), input[type=submit]') })
    .filter({ hasNot: page.locator('input[type=text]:visible, input[type=email]:visible, input[type=password]:visible, textarea:visible') })
    .first();
  if (await form.count()) await submit(page, form);
  return page.evaluate(() => document.body.innerText);
}

// The kinds whose owner chooses an admin password in the browser.
const ADMIN_KINDS = ['maillist', 'msgboard', 'guestbook'];

// The one-time code a script wrote into its data folder ("<kind>-data").
function adminCode(kind) {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/^admin-setup-[0-9a-f]{16}\.txt$/.test(entry.name) && path.basename(dir) === `${kind}-data`) {
        found.push(fs.readFileSync(full, 'utf8').trim());
      }
    }
  };
  walk(siteDir);
  return found[0];
}

// The owner's side: each script's check page, and for the kinds with an
// admin area the first visit: the one-time code, a password, the admin view.
async function ownerPages(page, kind) {
  await kindPage(page, kind);
  const script = await page.evaluate(() => {
    const target = document.querySelector('.snippet form[action], .snippet a[href]');
    return target && (target.getAttribute('action') || target.getAttribute('href'));
  });
  if (!check(script, 'the snippets lead to the script')) return;
  const url = new URL(script, site);
  url.search = '';
  const checkPage = await page.goto(url.href + '?check=1');
  check(checkPage && checkPage.status() === 200, 'the check page answers');
  await accessibility(page, `${kind} check page`);
  await shot(page, `${kind}-check`);

  await page.goto(url.href + '?admin=1');
  const setup = page.locator('form').filter({ has: page.locator('input[name=code]') }).first();
  if (!(await setup.count())) {
    if (ADMIN_KINDS.includes(kind)) fail('the first admin visit does not ask for the one-time code');
    return;
  }
  await accessibility(page, `${kind} admin password setup`);
  const code = adminCode(kind);
  if (!check(code, 'the one-time code is in the data folder')) return;
  const values = visitorValues('owner', [[/^code$/, code]]);
  values.password = 'Owner-Chosen-Password-1';
  await fillForm(setup, values);
  await submit(page, setup);
  await noErrorPage(page, 'choosing the admin password');
  check(await page.locator('button:has-text("Log out")').count(), 'the owner is in the admin view');
  await accessibility(page, `${kind} admin view`);
  await shot(page, `${kind}-admin`);
}

const STEPS = {
  async feedback(page) {
    const tag = 'fb' + Date.now();
    const values = visitorValues(tag);
    await fillForm(pastedForm(page), values);
    await submit(page, pastedForm(page));
    await noErrorPage(page, 'sending feedback');
    await accessibility(page, 'feedback answer');
    await shot(page, 'feedback-sent');
    const mail = await waitForMail(page, (m) => m.body.includes(values.text));
    check(mail, 'the owner receives the message typed, after one press');
  },

  async referral(page) {
    const tag = 'rf' + Date.now();
    await fillForm(pastedForm(page), visitorValues(tag));
    await submit(page, pastedForm(page));
    await noErrorPage(page, 'recommending');
    await accessibility(page, 'referral answer');
    await shot(page, 'referral-sent');
    const mail = await waitForMail(page, (m) => /^To:.*friend\./mi.test(m.head));
    check(mail, 'the friend is sent the recommendation, after one press');
  },

  async guestbook(page) {
    const tag = 'gb' + Date.now();
    const values = visitorValues(tag);
    await fillForm(pastedForm(page), values);
    await submit(page, pastedForm(page));
    await noErrorPage(page, 'signing the guestbook');
    await accessibility(page, 'guestbook answer');
    await shot(page, 'guestbook-signed');
    const action = await page.evaluate(() => location.href.replace(/[?#].*$/, ''));
    await page.goto(action);
    await accessibility(page, 'guestbook public page');
    const shown = await page.evaluate((t) => document.body.innerText.includes(t), values.text);
    const held = /approv|moderat|held|review/i.test(await page.evaluate(() => document.body.innerText));
    check(shown || held, 'the entry is in the book (or held for the owner to approve)');
    await shot(page, 'guestbook-page');
  },

  async search(page) {
    const form = pastedForm(page);
    await fillForm(form, visitorValues('sr'));
    await submit(page, form);
    await noErrorPage(page, 'searching');
    await accessibility(page, 'search results');
    await shot(page, 'search-results');
    const text = await page.evaluate(() => document.body.innerText);
    check(/Sourdough/i.test(text) && /breads/i.test(text), 'the page about sourdough is found');
  },

  async msgboard(page) {
    const tag = 'mb' + Date.now();
    const values = visitorValues(tag);
    const form = pastedForm(page);
    if (await form.count()) {
      await fillForm(form, values);
      await submit(page, form);
    } else {
      await page.locator('.snippet a').first().click();
      await page.waitForLoadState();
      const own = page.locator('form').filter({ has: page.locator('textarea') }).first();
      await fillForm(own, values);
      await submit(page, own);
    }
    await noErrorPage(page, 'posting a thread');
    await accessibility(page, 'message board after posting');
    await shot(page, 'msgboard-posted');
    // The answer may show the post; the thread's own page has the reply form.
    const thread = page.locator(`a:has-text("Hello from Ann ${tag}")`).first();
    if (await thread.count()) await Promise.all([page.waitForNavigation(), thread.click()]);
    let text = await page.evaluate(() => document.body.innerText);
    check(text.includes(values.text), 'the new thread shows what was typed');
    const reply = page.locator('form').filter({ has: page.locator('textarea') }).first();
    if (check(await reply.count(), 'the thread offers a reply form')) {
      const answer = visitorValues(tag + 'r');
      answer.text = `A reply typed in the browser (${tag}).`;
      await fillForm(reply, answer);
      await submit(page, reply);
      await noErrorPage(page, 'replying');
      text = await page.evaluate(() => document.body.innerText);
      if (!text.includes(answer.text)) {
        const back = page.locator(`a:has-text("Hello from Ann ${tag}")`).first();
        if (await back.count()) {
          await Promise.all([page.waitForNavigation(), back.click()]);
          text = await page.evaluate(() => document.body.innerText);
        }
      }
      check(text.includes(answer.text), 'the reply is in the thread');
      await accessibility(page, 'message board thread');
      await shot(page, 'msgboard-thread');
    }
  },

  async maillist(page) {
    const tag = 'ml' + Date.now();
    const values = visitorValues(tag);
    await fillForm(pastedForm(page), values);
    await submit(page, pastedForm(page));
    await noErrorPage(page, 'subscribing');
    await accessibility(page, 'mailing list answer');
    await shot(page, 'maillist-requested');
    const mail = await waitForMail(page, (m) => m.head.includes(values.email));
    if (!check(mail, 'a confirmation mail is sent to the address typed')) return;
    const link = linkIn(mail);
    if (!check(link, 'the confirmation mail carries a link back to the site')) return;
    const said = await followMailLink(page, link);
    await noErrorPage(page, 'confirming');
    await accessibility(page, 'mailing list confirmation');
    await shot(page, 'maillist-confirmed');
    check(/you are (now )?on the (mailing )?list|subscription is confirmed/i.test(said),
      'the confirmation page says the address is on the list');
  },

  async login(page) {
    const tag = 'lg' + Date.now();
    const values = visitorValues(tag);
    let form = page.locator('.snippet form').filter({ has: page.locator('input[type=email]') }).first();
    if (!(await form.count())) {
      await page.locator('.snippet a').filter({ hasText: /regist|sign up|join|become a member/i }).first().click();
      await page.waitForLoadState();
      form = page.locator('form').filter({ has: page.locator('input[type=email]') }).first();
    }
    await fillForm(form, values);
    await submit(page, form);
    await noErrorPage(page, 'registering');
    await accessibility(page, 'registration answer');
    await shot(page, 'login-registered');
    const mail = await waitForMail(page, (m) => m.head.includes(values.email));
    if (!check(mail, 'an activation mail is sent to the address typed')) return;
    const link = linkIn(mail);
    if (!check(link, 'the activation mail carries a link back to the site')) return;
    // The password is chosen behind the link, so only the mail's reader can.
    await page.goto(link);
    const choose = page.locator('form').filter({ has: page.locator('input[type=password]') }).first();
    if (!check(await choose.count(), 'the activation page asks for the password')) return;
    await fillForm(choose, values);
    await submit(page, choose);
    const said = await page.evaluate(() => document.body.innerText);
    await noErrorPage(page, 'activating');
    await accessibility(page, 'account activation');
    await shot(page, 'login-activated');
    check(/(is|now) active|activated/i.test(said) && !/not active/i.test(said), 'the account is activated');

    await kindPage(page, 'login');
    let logIn = page.locator('.snippet form').filter({ has: page.locator('input[type=password]') })
      .filter({ hasNot: page.locator('input[type=email]') }).first();
    if (!(await logIn.count())) {
      await page.locator('.snippet a').filter({ hasText: /log ?in|sign in/i }).first().click();
      await page.waitForLoadState();
      logIn = page.locator('form').filter({ has: page.locator('input[type=password]') }).first();
    }
    await fillForm(logIn, values);
    await submit(page, logIn);
    await page.waitForLoadState();
    await noErrorPage(page, 'logging in');
    await accessibility(page, 'members page');
    await shot(page, 'login-members');
    const members = new URL(page.url());
    check(members.pathname.startsWith('/members/') && !(await page.locator('input[type=password]').count()),
      `logging in leads to the members' page (${members.pathname})`);
  },
};

(async () => {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--disable-quic'];
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true, args });
  const context = await browser.newContext({ bypassCSP: true, viewport: { width: WIDTHS.desktop, height: 900 } });
  const page = await context.newPage();
  page.on('load', () => { loadedAt = Date.now(); });
  page.on('pageerror', (e) => fail(`script error on ${page.url()}: ${e.message}`));

  stepName = 'start page';
  console.log(stepName);
  await page.goto(site);
  await accessibility(page, 'start page');
  await shot(page, 'start');
  const kinds = await page.evaluate(() =>
    [...document.querySelectorAll('a[href^="/tryout/"]')].map((a) => a.getAttribute('href'))
      .map((h) => (h.match(/^\/tryout\/(\w+)\.html$/) || [])[1]).filter((k) => k && k !== 'mail'));
  check(kinds.length > 0, `the start page links ${kinds.join(', ')}`);

  for (const kind of Object.keys(STEPS)) {
    stepName = kind;
    console.log(kind);
    if (!kinds.includes(kind)) { fail('no page for this kind: was it compiled?'); continue; }
    try {
      await kindPage(page, kind);
      await STEPS[kind](page);
      for (const doc of ['scriptlets', 'readme']) {
        await page.goto(new URL(`/tryout/about/${kind}/${kind}.${doc}.html`, site).href);
        await accessibility(page, `${kind} ${doc}`);
      }
    } catch (e) {
      fail(`step stopped: ${e.message.split('\n')[0]}`);
      await shot(page, `${kind}-stopped`).catch(() => {});
    }
  }

  for (const kind of kinds) {
    stepName = `${kind} (owner)`;
    console.log(stepName);
    try {
      await ownerPages(page, kind);
    } catch (e) {
      fail(`step stopped: ${e.message.split('\n')[0]}`);
      await shot(page, `${kind}-owner-stopped`).catch(() => {});
    }
  }

  stepName = 'mail view and FAQ';
  await page.goto(new URL('/tryout/mail.html', site).href);
  await shot(page, 'mail-sent');
  if (faqFile && fs.existsSync(faqFile)) {
    await page.goto('file://' + path.resolve(faqFile));
    await accessibility(page, 'FAQ');
    await shot(page, 'faq');
  }

  await browser.close();
  console.log(failures.length ? `\n${failures.length} problem(s):\n` + failures.join('\n') : '\nall steps passed');
  process.exit(failures.length ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(2);
});
