// The browser for the web tests: Debian's Chromium, headless, driven by
// puppeteer-core. Commands come one JSON object a line on standard input,
// answers go one a line to standard output:
//   {"open": URL}  {"type": TEXT}  {"press": KEY}  {"screen": true}  {"shot": PATH}
//   {"colours": true}  {"closeTab": true}  {"quit": true}
// Every answer is {"ok": true, ...} or {"error": TEXT}.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const puppeteer = require('puppeteer-core');

function chromiumPath() {
  if (process.env.QUORLA_CHROMIUM) return process.env.QUORLA_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('chromium is not on PATH (or set QUORLA_CHROMIUM)');
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorla-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile, '--window-size=900,700'];
  if (process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), ignoreDefaultArgs: true, pipe: true, args,
  });
  const [page] = await browser.pages();
  await page.setViewport({width: 900, height: 700});
  const commands = {
    async open(url) {
      await page.goto(url, {waitUntil: 'load'});
      await page.waitForSelector('.xterm-rows');
      return {};
    },
    async type(text) {
      await page.keyboard.type(text, {delay: 5});
      return {};
    },
    async press(key) {
      await page.keyboard.press(key);
      return {};
    },
    async screen() {
      const rows = await page.$$eval('.xterm-rows > div', (divs) => divs.map((d) => d.textContent));
      return {rows: rows.map((r) => r.replace(/\u00a0/g, ' ')),
        status: await page.$eval('#status', (e) => e.textContent)};
    },
    // The palette colours (0-15) the screen's text is drawn in.
    async colours() {
      const classes = await page.$$eval('.xterm-rows span', (spans) => spans.map((s) => s.className));
      const found = new Set();
      for (const c of classes) {
        const m = /xterm-fg-(\d+)/.exec(c);
        if (m) found.add(Number(m[1]));
      }
      return {colours: [...found].sort((a, b) => a - b)};
    },
    async shot(file) {
      const terminal = await page.$('#terminal');
      await terminal.screenshot({path: file});
      return {};
    },
    async closeTab() {
      await page.close();
      return {};
    },
  };
  const lines = readline.createInterface({input: process.stdin});
  for await (const line of lines) {
    const command = JSON.parse(line);
    if (command.quit) break;
    const name = Object.keys(command)[0];
    let answer;
    try {
      answer = {ok: true, ...(await commands[name](command[name]))};
    } catch (e) {
      answer = {error: String(e)};
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
  }
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
}

main().catch((e) => {
  process.stdout.write(JSON.stringify({error: String(e)}) + '\n');
  process.exit(1);
});
