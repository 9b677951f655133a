#!/usr/bin/env node
// Uses the generated Feedback, Referral, Guestbook and Site Search scripts
// the way a site owner and a visitor would: makes them with
// perl-qorver-compile,
// serves them under lighttpd inside a small sample site (whose pages hold
// the generated snippets, pasted as a user would copy them), then drives
// headless Chromium through every page at desktop and phone width, takes
// screenshots and lists what looks wrong. See README.txt.
'use strict';

const fs = require('fs');
const net = require('net');
const path = require('path');
const { execFileSync, spawn, spawnSync } = require('child_process');
const { chromium } = require('playwright-core');

const REPO = path.resolve(__dirname, '..', '..');
const KINDS = ['feedback', 'referral', 'guestbook', 'search'];
const URL_KEY = {
  feedback: 'FeedbackUrlDir',
  referral: 'ReferralUrlDir',
  guestbook: 'GuestbookUrlDir',
  search: 'SearchUrlDir',
};
const VIEWPORTS = {
  desktop: { viewport: { width: 1280, height: 900 } },
  phone: { viewport: { width: 375, height: 740 }, isMobile: true, hasTouch: true },
};
const ADMIN_PASSWORD = 'correct horse battery';

// Colour schemes a site owner might choose; "default" is what the scripts
// use when the style options are off.
const STYLES = {
  warm: {
    BgColor: '#FDF6E3', FgColor: '#2B2118', LinkColor: '#8A3B12', LinkHoverColor: '#C2410C',
    FontFamily: "Georgia, 'DejaVu Serif', serif", BodyAlign: 'left', FontSize: '16px',
  },
  dark: {
    BgColor: '#111111', FgColor: '#EEEEEE', LinkColor: '#7FB2FF', LinkHoverColor: '#FFD27F',
    FontFamily: 'Verdana, sans-serif', BodyAlign: 'center', FontSize: '12px',
  },
  default: null,
};

function parseArgs(argv) {
  const opt = {
    build: process.env.PQ_BUILD_DIR || path.join(REPO, 'build-tests'),
    work: '/tmp/pq-browser-check',
    port: 8391,
    style: 'warm',
    gen: null,
    set: [],
    only: null,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--build') opt.build = path.resolve(next());
    else if (arg === '--work') opt.work = path.resolve(next());
    else if (arg === '--port') opt.port = Number(next());
    else if (arg === '--style') opt.style = next();
    else if (arg === '--gen') opt.gen = path.resolve(next());
    else if (arg === '--set') opt.set.push(next());
    else if (arg === '--only') opt.only = next().split(',');
    else throw new Error(`unknown option ${arg} (see README.txt)`);
  }
  if (!(opt.style in STYLES)) throw new Error(`--style must be one of ${Object.keys(STYLES)}`);
  if (!Number.isInteger(opt.port) || (opt.port !== 0 && opt.port < 1024)) {
    throw new Error('--port must be 0 (any free port) or >= 1024');
  }
  return opt;
}

function run(cmd, args, options = {}) {
  return execFileSync(cmd, args, { stdio: ['pipe', 'pipe', 'inherit'], ...options });
}

// ---------------------------------------------------------------- scripts

function compileSettings(opt) {
  const base = `http://127.0.0.1:${opt.port}/`;
  const set = {
    SiteName: "Tom & Jerry's Shop",
    HomePageUrl: base,
    AdminEmail: 'owner@tomandjerry.example',
    PerlPath: '/usr/bin/perl',
    SendmailPath: path.join(REPO, 't', 'bin', 'fake-sendmail'),
    BannerPath: '/images/banner.svg',
    TableBorder: '1px',
    ReferralAdminMessage: 'Hand-made cheese & fresh bread, every Saturday.',
    SearchStartPath: path.join(opt.work, 'htdocs'),
    SearchStartUrl: base,
    SrchExcldDirs: 'cgi-bin|private',
    SrchExcldFyles: '*.bak|draft-*',
  };
  for (const kind of KINDS) set[URL_KEY[kind]] = `${base}cgi-bin/`;
  const on = ['BannerPath', 'ReferralAdminMessage', 'SrchExcldDirs', 'SrchExcldFyles'];
  const style = STYLES[opt.style];
  if (style) {
    Object.assign(set, style);
    for (const key of ['BgColor', 'FgColor', 'LinkColor', 'LinkHoverColor', 'FontFamily']) {
      on.push(key);
    }
  }
  for (const pair of opt.set) {
    const eq = pair.indexOf('=');
    if (eq < 1) throw new Error(`--set wants Key=Value, not ${pair}`);
    set[pair.slice(0, eq)] = pair.slice(eq + 1);
  }
  return { set, on };
}

function makeScripts(opt) {
  const templates = path.join(opt.work, 'templates');
  run('perl', [path.join(REPO, 'scripts', 'assemble.pl'), path.join(REPO, 'scripts'), templates]);
  for (const kind of KINDS) {
    const dir = path.join(REPO, 'data', 'templates', kind);
    for (const name of fs.readdirSync(dir)) {
      if (name.endsWith('.pqtmplt')) fs.copyFileSync(path.join(dir, name), path.join(templates, kind, name));
    }
  }
  const compiler = path.join(opt.build, 'stage', 'perl-qorver-compile');
  if (!fs.existsSync(compiler)) throw new Error(`no ${compiler}: build first or pass --build`);
  const { set, on } = compileSettings(opt);
  for (const kind of KINDS) {
    const out = path.join(opt.work, 'gen', kind);
    fs.mkdirSync(out, { recursive: true });
    const args = ['--templates', templates, '--out', out];
    for (const key of Object.keys(set)) args.push('--set', `${key}=${set[key]}`);
    for (const key of on) args.push('--on', key);
    args.push('--', path.join(REPO, 'data', 'ref', 'defaults.pqref'), kind);
    run(compiler, args);
  }
}

// The settings-section edits a site owner makes for this run: no waiting
// out the per-visitor limits while paging through many test entries.
function editSetting(file, name, literal) {
  const text = fs.readFileSync(file, 'utf8');
  const re = new RegExp(`^(my \\$${name}\\s*=\\s*)[^\\n]*;`, 'm');
  if (!re.test(text)) throw new Error(`no setting ${name} in ${file}`);
  fs.writeFileSync(file, text.replace(re, `$1${literal};`));
}

// ------------------------------------------------------------- the site

function decodeEntities(text) {
  return text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'").replace(/&amp;/g, '&');
}

// The snippets as a user copies them: the text of each <pre> block of the
// generated snippets page.
function snippets(kind, gen) {
  const html = fs.readFileSync(path.join(gen, kind, `${kind}.scriptlets.html`), 'utf8');
  const found = [];
  const re = /<pre\b[^>]*>([\s\S]*?)<\/pre>/g;
  let m;
  while ((m = re.exec(html)) !== null) found.push(decodeEntities(m[1]));
  if (!found.length) throw new Error(`${kind}.scriptlets.html shows no snippet to copy`);
  return found;
}

function pick(list, word) {
  const hit = list.find((s) => s.includes(word));
  if (!hit) throw new Error(`no snippet with ${word}`);
  return hit;
}

function sitePage(title, body) {
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${title} - Tom &amp; Jerry's Shop</title>
<style>
body{font-family:Georgia,serif;background:#fdf6e3;color:#2b2118;margin:0;padding:1em;line-height:1.5}
main,header,footer{max-width:46em;margin:0 auto}
a{color:#8a3b12}
nav a{margin-right:1em}
input,textarea,button{font:inherit;max-width:100%;padding:.5em}
button{padding:.6em 1.2em}
</style>
</head>
<body>
<header><a href="/"><img src="/images/banner.svg" alt="Tom &amp; Jerry's Shop" width="600" height="100" style="max-width:100%;height:auto"></a>
<nav><a href="/">Home</a> <a href="/products/index.html">Products</a> <a href="/contact.html">Contact</a> <a href="/friend.html">Tell a friend</a> <a href="/guestbook.html">Guestbook</a></nav>
</header>
<main>
<h1>${title}</h1>
${body}
</main>
</body>
</html>
`;
}

const PRODUCTS = [
  ['Farmhouse Cheddar', 'A sharp cheese aged for twelve months in our cellar.'],
  ['Soft Goat Cheese', 'A mild fresh cheese, lovely on warm bread.'],
  ['Sourdough Loaf', 'Fresh bread baked every Saturday morning.'],
  ['Blue Shropshire', 'A creamy blue cheese with a gentle bite.'],
  ['Rye Bread', 'Dark rye bread, dense and fragrant.'],
];

function buildSite(opt, gen) {
  const root = path.join(opt.work, 'htdocs');
  fs.rmSync(root, { recursive: true, force: true });
  // The scripts keep their data beside the document root: a fresh start.
  fs.rmSync(path.join(opt.work, 'perl-qorver-data'), { recursive: true, force: true });
  for (const dir of ['cgi-bin', 'images', 'products', 'private']) {
    fs.mkdirSync(path.join(root, dir), { recursive: true });
  }
  fs.writeFileSync(path.join(root, 'images', 'banner.svg'),
    '<svg xmlns="http://www.w3.org/2000/svg" width="600" height="100" viewBox="0 0 600 100">'
    + '<rect width="600" height="100" fill="#8a3b12"/>'
    + '<text x="24" y="62" font-family="Georgia,serif" font-size="40" fill="#fdf6e3">'
    + 'Tom &amp; Jerry&#39;s Shop</text></svg>\n');

  const fb = snippets('feedback', gen);
  const rf = snippets('referral', gen);
  const gb = snippets('guestbook', gen);
  const sr = snippets('search', gen);
  fs.writeFileSync(path.join(root, 'index.html'), sitePage('Welcome',
    `${pick(sr, 'type="search"')}
<p>Cheese, bread and good company since 1998.</p>
<ul>
<li>${pick(fb, '<a ')}</li>
<li>${pick(rf, '<a ')}</li>
<li>${pick(gb, '<a ')}</li>
<li>${pick(sr, '<a ')}</li>
</ul>`));
  fs.writeFileSync(path.join(root, 'contact.html'), sitePage('Contact us', pick(fb, '<form')));
  fs.writeFileSync(path.join(root, 'friend.html'), sitePage('Tell a friend', pick(rf, '<form')));
  fs.writeFileSync(path.join(root, 'guestbook.html'), sitePage('Sign our guestbook', pick(gb, '<form')));

  // Enough pages for several pages of search results.
  const list = [];
  for (let i = 1; i <= 24; i++) {
    const [name, text] = PRODUCTS[i % PRODUCTS.length];
    const file = `p${String(i).padStart(2, '0')}.html`;
    list.push(`<li><a href="${file}">${name} no. ${i}</a></li>`);
    fs.writeFileSync(path.join(root, 'products', file), sitePage(`${name} no. ${i}`,
      `<p>${text} Every cheese and every loaf is made by hand. Batch ${i}.</p>`));
  }
  fs.writeFileSync(path.join(root, 'products', 'index.html'),
    sitePage('Products', `<ul>\n${list.join('\n')}\n</ul>`));
  fs.writeFileSync(path.join(root, 'products', 'old.html.bak'), 'cheese backup');
  fs.writeFileSync(path.join(root, 'products', 'draft-new.html'), sitePage('Draft', '<p>cheese draft</p>'));
  fs.writeFileSync(path.join(root, 'private', 'notes.html'), sitePage('Private', '<p>cheese secret</p>'));

  for (const kind of KINDS) {
    const target = path.join(root, 'cgi-bin', `${kind}.cgi`);
    fs.copyFileSync(path.join(gen, kind, `${kind}.cgi`), target);
    fs.chmodSync(target, 0o755);
  }
  editSetting(path.join(root, 'cgi-bin', 'guestbook.cgi'), 'MaxEntriesPerClient', '0');
  editSetting(path.join(root, 'cgi-bin', 'referral.cgi'), 'MaxPostsPerClient', '0');
  return root;
}

// The same banner as a PNG too, for scripts made in the desktop program
// with the banner path /images/banner.png.
async function renderBanner(browser, root) {
  const page = await browser.newPage({ viewport: { width: 600, height: 100 } });
  await page.goto(`file://${path.join(root, 'images', 'banner.svg')}`);
  await page.screenshot({ path: path.join(root, 'images', 'banner.png') });
  await page.close();
}

function startServer(opt, root) {
  const spool = path.join(opt.work, 'spool');
  fs.mkdirSync(spool, { recursive: true });
  fs.rmSync(path.join(spool, 'mail.spool'), { force: true });
  const conf = path.join(opt.work, 'server.conf');
  fs.writeFileSync(conf, `server.document-root = "${root}"
server.bind = "127.0.0.1"
server.port = ${opt.port}
server.errorlog = "${opt.work}/error.log"
server.modules = ( "mod_setenv", "mod_cgi" )
server.max-keep-alive-requests = 0
cgi.assign = ( ".cgi" => "" )
setenv.add-environment = ( "PQ_MAIL_SPOOL" => "${spool}" )
index-file.names = ( "index.html" )
mimetype.assign = ( ".html" => "text/html; charset=utf-8", ".svg" => "image/svg+xml",
                    ".txt" => "text/plain; charset=utf-8", ".css" => "text/css", ".png" => "image/png" )
`);
  run('/usr/sbin/lighttpd', ['-tt', '-f', conf]);
  const err = fs.openSync(path.join(opt.work, 'cgi-stderr.log'), 'w');
  const child = spawn('/usr/sbin/lighttpd', ['-D', '-f', conf], { stdio: ['ignore', 'ignore', err] });
  return child;
}

async function waitForServer(base) {
  for (let i = 0; i < 100; i++) {
    try {
      const res = await fetch(base);
      if (res.ok) return;
    } catch (e) {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`the server at ${base} did not answer`);
}

// The one-time code the guestbook wrote into its data folder, wherever
// under the work folder the script chose to keep that.
function setupCode(dir) {
  for (const name of fs.readdirSync(dir)) {
    const file = path.join(dir, name);
    if (fs.statSync(file).isDirectory()) {
      const found = setupCode(file);
      if (found) return found;
    } else if (/^admin-setup-.*\.txt$/.test(name) && dir.endsWith('guestbook-data')) {
      return fs.readFileSync(file, 'utf8').trim();
    }
  }
  return null;
}

// --------------------------------------------------------------- checks

class Report {
  constructor(dir) {
    this.dir = dir;
    this.issues = [];
    this.notes = [];
    this.pages = [];
  }

  issue(where, text) {
    this.issues.push(`${where}: ${text}`);
  }

  note(text) {
    this.notes.push(text);
  }
}

// Runs in the page: layout, labels, contrast and target-size problems.
// A phone browser zooms out to fit a page that is too wide, so the width
// to compare with is the device's, passed in, not window.innerWidth.
function pageProblems(width) {
  const out = [];
  const doc = document.documentElement;
  if (doc.scrollWidth > width + 1) {
    out.push(`scrolls sideways: content ${doc.scrollWidth}px wide on a ${width}px screen`);
  }
  const visible = (el) => {
    const r = el.getBoundingClientRect();
    const s = getComputedStyle(el);
    return r.width > 2 && r.height > 2 && s.visibility !== 'hidden' && s.display !== 'none'
      && r.right > 0 && r.bottom > 0 && r.left < doc.scrollWidth;
  };
  for (const el of document.querySelectorAll('input, textarea, select')) {
    if (el.type === 'hidden' || !visible(el)) continue;
    const labelled = (el.id && document.querySelector(`label[for="${el.id}"]`))
      || el.closest('label') || el.getAttribute('aria-label') || el.getAttribute('aria-labelledby');
    if (!labelled) out.push(`<${el.tagName.toLowerCase()} name="${el.name}"> has no label`);
  }
  const rgb = (c) => {
    const m = c.match(/rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?/);
    return m ? [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])] : null;
  };
  const lum = ([r, g, b]) => {
    const f = (v) => {
      const x = v / 255;
      return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const background = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const c = rgb(getComputedStyle(e).backgroundColor);
      if (c && c[3] > 0.5) return c;
    }
    return [255, 255, 255, 1];
  };
  const seen = new Set();
  for (const el of document.querySelectorAll('body *')) {
    const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
    if (!own || !visible(el)) continue;
    const s = getComputedStyle(el);
    const fg = rgb(s.color);
    const bg = background(el);
    const [l1, l2] = [lum(fg), lum(bg)].sort((a, b) => b - a);
    const ratio = (l1 + 0.05) / (l2 + 0.05);
    const large = parseFloat(s.fontSize) >= 24 || (parseFloat(s.fontSize) >= 18.66 && Number(s.fontWeight) >= 700);
    const need = large ? 3 : 4.5;
    const key = `${s.color}/${bg.join(',')}`;
    if (ratio < need && !seen.has(key)) {
      seen.add(key);
      out.push(`low contrast ${ratio.toFixed(2)}:1 (${s.color} on rgb(${bg.slice(0, 3)})) in <${el.tagName.toLowerCase()}> "${el.textContent.trim().slice(0, 30)}"`);
    }
    if (parseFloat(s.fontSize) < 12) {
      if (!seen.has(`small${el.tagName}`)) out.push(`text of ${s.fontSize} in <${el.tagName.toLowerCase()}>`);
      seen.add(`small${el.tagName}`);
    }
  }
  if (width < 500) {
    for (const el of document.querySelectorAll('button, input[type=submit], select, input[type=text], input[type=email], input[type=url], input[type=search], input[type=password]')) {
      if (!visible(el)) continue;
      const r = el.getBoundingClientRect();
      if (r.height < 32) out.push(`<${el.tagName.toLowerCase()} ${el.name || el.textContent.trim()}> only ${Math.round(r.height)}px high to tap`);
    }
  }
  return out;
}

function pageLinks() {
  const urls = [];
  for (const a of document.querySelectorAll('a[href]')) urls.push(a.href);
  for (const img of document.querySelectorAll('img[src]')) urls.push(img.src);
  for (const f of document.querySelectorAll('form[action]')) urls.push(f.action);
  return urls;
}

class Visit {
  constructor(report, browserContext, vp, base, opt) {
    this.report = report;
    this.opt = opt;
    this.context = browserContext;
    this.vp = vp;
    this.base = base;
    this.checked = new Map();
  }

  // Keeps the response as the server sent it (the browser's DOM is already
  // repaired), for the strict HTML check at the end; once, at desktop width.
  save(name, body) {
    if (this.vp !== 'desktop') return;
    const file = path.join(this.report.dir, 'html', `${name}.html`);
    fs.writeFileSync(file, body);
    if (!this.report.pages.includes(file)) this.report.pages.push(file);
  }

  // Layout, labels, contrast and links of the page now shown; a screenshot.
  async look(page, name) {
    const r = this.report;
    const where = `${name} (${this.vp})`;
    for (const p of await page.evaluate(pageProblems, VIEWPORTS[this.vp].viewport.width)) r.issue(where, p);
    for (const url of await page.evaluate(pageLinks)) {
      if (!url.startsWith(this.base) || this.checked.has(url)) continue;
      // Following a link must never change data, so GET is safe here. The
      // server keeps no connection open (see startServer): a kept one it
      // closes just as a request goes out would read as a hang-up.
      const res = await this.context.request.get(url, { maxRedirects: 0 });
      this.checked.set(url, res.status());
      if (res.status() >= 400) r.issue(where, `link ${url} answers ${res.status()}`);
    }
    await page.screenshot({ path: path.join(r.dir, `${name}-${this.vp}.png`), fullPage: true });
    return page;
  }

  async open(page, url, name, expect = 200) {
    const res = await page.goto(url);
    if (res.status() !== expect) this.report.issue(`${name} (${this.vp})`, `status ${res.status()}, expected ${expect}`);
    this.save(name, await res.body());
    return this.look(page, name);
  }

  // Checks the document a form submission led to.
  async after(page, response, name, expect) {
    const status = response ? response.status() : 0;
    if (expect && status !== expect) this.report.issue(`${name} (${this.vp})`, `status ${status}, expected ${expect}`);
    if (response) this.save(name, await response.body());
    return this.look(page, name);
  }
}

async function submit(page, selector = 'button[type=submit]') {
  const [response] = await Promise.all([
    page.waitForNavigation(),
    page.click(selector),
  ]);
  return response;
}

async function expectText(report, where, page, text) {
  const body = await page.textContent('body');
  if (!body.includes(text)) report.issue(where, `expected the text "${text}"`);
}

// Walks the page with the Tab key: every field in order, never the hidden
// robot trap, and a visible focus mark on each stop.
async function keyboardCheck(v, page, name, fields) {
  const where = `${name} (${v.vp})`;
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const stops = [];
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press('Tab');
    const stop = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      const s = getComputedStyle(el);
      const marked = (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0) || s.boxShadow !== 'none';
      return { id: el.name || el.tagName.toLowerCase(), marked };
    });
    if (!stop) break;
    stops.push(stop);
    if (!stop.marked) v.report.issue(where, `no visible focus on ${stop.id}`);
  }
  const order = stops.map((s) => s.id).filter((id) => fields.includes(id) || id.startsWith('pq_'));
  if (order.join(' ') !== fields.join(' ')) v.report.issue(where, `Tab order ${order.join(', ')}; expected ${fields.join(', ')}`);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const HOSTILE = `<script>alert("x")</script><b onmouseover=alert(1)>bold</b> & "quotes" 'too'`;

// ------------------------------------------------------------ journeys

async function feedbackJourney(v, page, base) {
  const r = v.report;
  const vp = v.vp;
  await v.open(page, base, 'home');
  await Promise.all([page.waitForNavigation(), page.click('main a[href$="feedback.cgi"]')]);
  await v.look(page, 'feedback-form');
  await keyboardCheck(v, page, 'feedback-form', ['name', 'email', 'subject', 'message', 'button']);
  // Server-side messages, with the browser's own checks out of the way.
  await page.evaluate(() => { document.querySelector('form').noValidate = true; });
  await page.fill('#email', 'not an address');
  await v.after(page, await submit(page), 'feedback-errors', 200);
  await expectText(r, `feedback-errors (${vp})`, page, 'Please enter your name.');
  await expectText(r, `feedback-errors (${vp})`, page, 'does not look right');
  await page.fill('#name', HOSTILE);
  await page.fill('#email', '');
  await page.fill('#subject', 'Line one');
  await page.fill('#message', `Hello!\n\n${HOSTILE}\nÜnïcödé ✓`);
  await sleep(3200);
  await v.after(page, await submit(page), 'feedback-thanks', 200);
  await expectText(r, `feedback-thanks (${vp})`, page, 'Thank you');
  if (await page.$('script, b')) r.issue(`feedback-thanks (${vp})`, 'visitor markup became live');
  await Promise.all([page.waitForNavigation(), page.click('main a')]);
  if (page.url() !== base) r.issue(`feedback-thanks (${vp})`, `home link led to ${page.url()}`);

  // The form pasted into the site's own contact page.
  await v.open(page, `${base}contact.html`, 'site-contact');
  await page.fill('input[name=name]', 'Ann Example');
  await page.fill('input[name=email]', 'ann@example.org');
  await page.fill('textarea[name=message]', 'Do you deliver?');
  await v.after(page, await submit(page), 'feedback-pasted', 200);
  await expectText(r, `feedback-pasted (${vp})`, page, 'Thank you');
}

async function referralJourney(v, page, base) {
  const r = v.report;
  const vp = v.vp;
  await v.open(page, base, 'home');
  await Promise.all([page.waitForNavigation(), page.click('main a[href$="referral.cgi"]')]);
  await v.look(page, 'referral-form');
  await keyboardCheck(v, page, 'referral-form', ['name', 'email', 'friend', 'button']);
  await page.evaluate(() => { document.querySelector('form').noValidate = true; });
  await page.fill('#name', 'R2-D2 <b>');
  await page.fill('#email', 'me@example.org');
  await page.fill('#friend', 'a@example.org, b@example.org');
  await v.after(page, await submit(page), 'referral-errors', 200);
  await expectText(r, `referral-errors (${vp})`, page, 'only letters');
  await page.fill('#name', "Jo O'Neil");
  await page.fill('#friend', `friend-${vp}@example.org`);
  await sleep(3200);
  await v.after(page, await submit(page), 'referral-thanks', 200);
  await expectText(r, `referral-thanks (${vp})`, page, 'Thank you');
  // The same friend again: the same answer, but no second mail.
  const mails = mailCount(v.opt);
  await page.goto(`${base}cgi-bin/referral.cgi`);
  await page.fill('#name', "Jo O'Neil");
  await page.fill('#email', 'me@example.org');
  await page.fill('#friend', `friend-${vp}@example.org`);
  await sleep(3200);
  await v.after(page, await submit(page), 'referral-again', 200);
  await expectText(r, `referral-again (${vp})`, page, 'Thank you');
  if (mailCount(v.opt) !== mails) r.issue(`referral-again (${vp})`, 'the friend was mailed twice in a day');

  await v.open(page, `${base}friend.html`, 'site-friend');
  await page.fill('input[name=name]', 'Ann Example');
  await page.fill('input[name=email]', 'ann@example.org');
  await page.fill('input[name=friend]', `pasted-${vp}@example.org`);
  await v.after(page, await submit(page), 'referral-pasted', 200);
  await expectText(r, `referral-pasted (${vp})`, page, 'Thank you');
}

async function guestbookJourney(v, page, base, vpIndex) {
  const r = v.report;
  const vp = v.vp;
  const url = `${base}cgi-bin/guestbook.cgi`;
  await v.open(page, base, 'home');
  await Promise.all([page.waitForNavigation(), page.click('main a[href$="guestbook.cgi"]')]);
  await v.look(page, 'guestbook-book');
  await keyboardCheck(v, page, 'guestbook-book', ['name', 'email', 'homepage', 'comment', 'button']);
  await page.evaluate(() => { document.querySelector('form#sign').noValidate = true; });
  await page.fill('#homepage', 'javascript:alert(1)');
  await v.after(page, await submit(page, '#sign button[type=submit]'), 'guestbook-errors', 200);
  await expectText(r, `guestbook-errors (${vp})`, page, 'Please enter your name.');
  await page.fill('#name', vpIndex ? 'Phone Visitor' : HOSTILE);
  await page.fill('#homepage', 'https://example.org/my page?x=1&y=2');
  await page.fill('#comment', `First paragraph.\n\nSecond paragraph ${HOSTILE}\nline two.`);
  await v.after(page, await submit(page, '#sign button[type=submit]'), 'guestbook-fast', 200);
  await sleep(3200);
  await page.fill('#homepage', 'https://example.org/');
  await v.after(page, await submit(page, '#sign button[type=submit]'), 'guestbook-thanks', 200);
  await Promise.all([page.waitForNavigation(), page.click('main a')]);
  await v.look(page, 'guestbook-entries');
  if (await page.$('main script, main b')) r.issue(`guestbook-entries (${vp})`, 'visitor markup became live');
  // Paging: older entries and back.
  const older = await page.$('a[rel=next]');
  if (!older) {
    r.issue(`guestbook-entries (${vp})`, 'no link to older entries with more entries than fit a page');
  } else {
    await Promise.all([page.waitForNavigation(), older.click()]);
    await v.look(page, 'guestbook-page2');
    await Promise.all([page.waitForNavigation(), page.click('a[rel=prev]')]);
  }
  await v.open(page, `${url}?page=999`, 'guestbook-page-beyond');
  await v.open(page, `${url}?page=abc`, 'guestbook-page-bad');

  // The sign form pasted into the site's own page.
  await v.open(page, `${base}guestbook.html`, 'site-guestbook');
  await page.fill('input[name=name]', `Pasted ${vp}`);
  await page.fill('textarea[name=comment]', 'Signed from the home page.');
  await v.after(page, await submit(page), 'guestbook-pasted', 200);
  await expectText(r, `guestbook-pasted (${vp})`, page, 'Thank you');
}

async function guestbookAdmin(v, page, base) {
  const r = v.report;
  const vp = v.vp;
  const url = `${base}cgi-bin/guestbook.cgi`;
  await v.open(page, `${url}?admin=1`, 'admin-login');
  await page.fill('#password', 'wrong password');
  await v.after(page, await submit(page), 'admin-wrong', 403);
  await page.fill('#password', ADMIN_PASSWORD);
  await v.after(page, await submit(page), 'admin-list', 200);
  await expectText(r, `admin-list (${vp})`, page, 'See the guestbook as visitors do');
  await Promise.all([page.waitForNavigation(), page.click('form.pq-admin button:has-text("Hide")')]);
  await v.look(page, 'admin-hidden');
  await expectText(r, `admin-hidden (${vp})`, page, 'Hidden.');
  await Promise.all([page.waitForNavigation(), page.click('form.pq-admin button:has-text("Show")')]);
  const older = await page.$('a[rel=next]');
  if (older) {
    await Promise.all([page.waitForNavigation(), older.click()]);
    await v.look(page, 'admin-page2');
    await Promise.all([page.waitForNavigation(), page.click('form.pq-admin button:has-text("Delete")')]);
    await v.look(page, 'admin-delete-ask');
    await expectText(r, `admin-delete-ask (${vp})`, page, 'Delete this entry for good?');
    await Promise.all([page.waitForNavigation(), page.click('button:has-text("Yes, delete it")')]);
    await v.look(page, 'admin-deleted');
    if (!page.url().includes('page=2')) r.issue(`admin-deleted (${vp})`, `after Delete the admin view went to ${page.url()}`);
  } else {
    r.issue(`admin-list (${vp})`, 'no link to the next admin page');
  }
  await Promise.all([page.waitForNavigation(), page.click('button:has-text("Log out")')]);
  await v.look(page, 'admin-logged-out');
}

async function searchJourney(v, page, base) {
  const r = v.report;
  const vp = v.vp;
  const url = `${base}cgi-bin/search.cgi`;
  await v.open(page, base, 'home');
  await page.fill('input[type=search]', 'cheese');
  await v.after(page, await submit(page, 'form[role=search] button'), 'search-results', 200);
  await expectText(r, `search-results (${vp})`, page, 'found');
  const body = await page.textContent('main');
  if (/secret|draft|backup/.test(body)) r.issue(`search-results (${vp})`, 'an excluded page was found');
  const next = await page.$('a[rel=next]');
  if (!next) {
    r.issue(`search-results (${vp})`, 'no link to the next page of results');
  } else {
    await Promise.all([page.waitForNavigation(), next.click()]);
    await v.look(page, 'search-page2');
    await Promise.all([page.waitForNavigation(), page.click('a[rel=prev]')]);
  }
  await Promise.all([page.waitForNavigation(), page.click('ol a >> nth=0')]);
  if (!page.url().startsWith(`${base}products/`)) r.issue(`search-results (${vp})`, `first result led to ${page.url()}`);
  const cases = [
    ['search-empty', ''],
    ['search-phrase', '"fresh bread"'],
    ['search-none', 'zebra'],
    ['search-hostile', HOSTILE],
    ['search-path', '../../etc/passwd'],
    ['search-long', 'x'.repeat(300)],
    ['search-many', 'a b c d e f g h i j cheese'],
  ];
  for (const [name, q] of cases) {
    await v.open(page, `${url}?q=${encodeURIComponent(q)}`, name);
    if (await page.$('main script')) r.issue(`${name} (${vp})`, 'the search words became live markup');
  }
  await v.open(page, url, 'search-form');
  await keyboardCheck(v, page, 'search-form', ['q', 'button']);
}

// Error pages a visitor can meet: a tampered form, a robot's form.
async function errorPages(v, page, base) {
  const url = `${base}cgi-bin/feedback.cgi`;
  await page.goto(url);
  await page.fill('#name', 'Ann');
  await page.fill('#message', 'Hi');
  await page.evaluate(() => { document.querySelector('input[name=pq_token]').value = '1.0000000000000000.0000000000000000.' + '0'.repeat(64); });
  await v.after(page, await submit(page), 'error-forged', 403);
}

async function ownerPages(v, page, gen) {
  for (const kind of KINDS) {
    for (const what of ['readme', 'scriptlets']) {
      const file = path.join(gen, kind, `${kind}.${what}.html`);
      await v.open(page, `file://${file}`, `${kind}-${what}`);
    }
  }
}

// Several entries at once, so that the guestbook has pages to turn.
async function seedGuestbook(base, count) {
  const url = `${base}cgi-bin/guestbook.cgi`;
  const forms = await Promise.all(Array.from({ length: count }, () => fetch(url).then((res) => res.text())));
  await sleep(3200);
  await Promise.all(forms.map((html, i) => {
    const token = html.match(/name="pq_token" value="([^"]+)"/)[1];
    const body = new URLSearchParams({
      action: 'sign', name: `Visitor ${i + 1}`, email: '', homepage: '',
      comment: `Entry number ${i + 1}. Lovely cheese!`, pq_token: token, pq_website: '',
    });
    return fetch(url, { method: 'POST', body }).then((res) => res.text());
  }));
}

function mailCount(opt) {
  const file = path.join(opt.work, 'spool', 'mail.spool');
  if (!fs.existsSync(file)) return 0;
  return (fs.readFileSync(file, 'latin1').match(/^PQMAIL /gm) || []).length;
}

// A port nobody listens on, for --port 0.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function main() {
  const opt = parseArgs(process.argv.slice(2));
  if (opt.port === 0) opt.port = await freePort();
  fs.mkdirSync(opt.work, { recursive: true });
  let gen = opt.gen;
  if (!gen) {
    makeScripts(opt);
    gen = path.join(opt.work, 'gen');
  }
  const shots = path.join(opt.work, 'shots');
  fs.rmSync(shots, { recursive: true, force: true });
  fs.mkdirSync(path.join(shots, 'html'), { recursive: true });
  const root = buildSite(opt, gen);
  const server = startServer(opt, root);
  const base = `http://127.0.0.1:${opt.port}/`;
  const report = new Report(shots);
  let browser;
  try {
    await waitForServer(base);
    // Chromium's sandbox cannot start as root; anyone else keeps it.
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      chromiumSandbox: process.getuid() !== 0,
      args: ['--disable-gpu'],
    });
    await renderBanner(browser, root);

    // The owner chooses the admin password in the browser, with the code
    // the script wrote into its data folder (read by FTP on a real host).
    {
      const context = await browser.newContext(VIEWPORTS.desktop);
      const v = new Visit(report, context, 'desktop', base, opt);
      const page = await context.newPage();
      await v.open(page, `${base}cgi-bin/guestbook.cgi?admin=1`, 'admin-setup');
      await expectText(report, 'admin-setup (desktop)', page, 'No admin password has been chosen yet');
      const code = setupCode(opt.work);
      if (!code) throw new Error('the guestbook wrote no one-time code into its data folder');
      await page.fill('#code', code);
      await page.fill('#password', ADMIN_PASSWORD);
      await page.fill('#again', ADMIN_PASSWORD);
      await v.after(page, await submit(page), 'admin-set', 200);
      await context.close();
    }
    await seedGuestbook(base, 12);

    const only = (name) => !opt.only || opt.only.includes(name);
    let vpIndex = 0;
    for (const vp of Object.keys(VIEWPORTS)) {
      const context = await browser.newContext(VIEWPORTS[vp]);
      const v = new Visit(report, context, vp, base, opt);
      const steps = [
        ['feedback', (page) => feedbackJourney(v, page, base)],
        ['referral', (page) => referralJourney(v, page, base)],
        ['guestbook', (page) => guestbookJourney(v, page, base, vpIndex)],
        ['admin', (page) => guestbookAdmin(v, page, base)],
        ['search', (page) => searchJourney(v, page, base)],
        ['errors', (page) => errorPages(v, page, base)],
        ['owner', (page) => ownerPages(v, page, gen)],
      ];
      for (const [name, step] of steps) {
        if (!only(name)) continue;
        const page = await context.newPage();
        page.on('console', (msg) => {
          // A 4xx page the journey asked for is reported by its own check.
          if (msg.type() === 'error' && !msg.text().startsWith('Failed to load resource')) report.issue(`console (${vp})`, `${page.url()}: ${msg.text()}`);
        });
        page.on('pageerror', (err) => report.issue(`script error (${vp})`, String(err)));
        try {
          await step(page);
        } catch (err) {
          report.issue(`${name} (${vp})`, `journey stopped: ${err.message.split('\n')[0]} at ${page.url()}`);
        }
        await page.close();
      }
      await context.close();
      vpIndex++;
    }
  } finally {
    if (browser) await browser.close();
    server.kill('SIGTERM');
  }

  const files = report.pages.filter((f) => fs.existsSync(f));
  const check = spawnSync('/usr/bin/python3', [path.join(__dirname, 'htmlcheck.py'), ...files], { encoding: 'utf8' });
  for (const line of check.stdout.split('\n').filter(Boolean)) report.issue('html', line.replace(`${shots}/html/`, ''));
  report.note(`mails recorded: ${mailCount(opt)}`);
  const log = fs.readFileSync(path.join(opt.work, 'cgi-stderr.log'), 'utf8').split('\n').filter(Boolean);
  report.note(`script log lines: ${log.length}`);
  const text = [
    `Screenshots and pages: ${shots}`,
    ...report.notes,
    `${report.issues.length} issue(s)`,
    ...report.issues.map((i) => `  ${i}`),
    '',
  ].join('\n');
  fs.writeFileSync(path.join(shots, 'report.txt'), text);
  process.stdout.write(text);
  process.exitCode = report.issues.length ? 1 : 0;
}

main().catch((err) => {
  process.stderr.write(`${err.stack || err}\n`);
  process.exit(2);
});
