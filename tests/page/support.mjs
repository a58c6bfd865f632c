// The program's pages in Debian's Chromium, opened from their files, with a scripted
// window.external in place of the program: it records every call and answers with the
// replies a test sets. Alerts and confirms are real browser dialogs, recorded in order;
// confirms are answered from a queue the test fills (unanswered ones are declined).
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { after, before } from 'node:test';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const resDir = path.resolve(here, '../../res');
export const mainPageUrl = pathToFileURL(path.join(resDir, 'main.html')).href;
export const agreementPageUrl = pathToFileURL(path.join(resDir, 'agreement.html')).href;

// Screenshots go beside the other tests' artifacts in the build tree.
export const artifactDir = path.join(process.env.VALO_TEST_BINARY_DIR || tmpdir(), 'artifacts',
                                     'page');

// Debian's Chromium, headless, with a fresh temporary profile (Playwright makes one for
// every launch and removes it at close) and nothing that reaches the network by itself.
export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

const ok = "{'errCode':'0','errMsg':''}";

// What the scripted program answers unless a test says otherwise: a logged-in demo user
// with a phone and an e-mail address and nothing to do.
export const defaultReplies = {
  doTest: null,
  iAmAlive: null,
  getClientPfxFilePath: "{'errCode':'0','errMsg':'','pfxFilePath':'','pfxFileExist':'N'}",
  getClientVersion: "{'errCode':'0','errMsg':'','clientVersion':'1.3'}",
  doLogin: "{'errCode':'0','errMsg':'','phone':'0912345678','email':'demo@example.com'}",
  doLogout: 0,
  getFnStatus: "{'errCode':'0','errMsg':'','fnStatus':'00000','certCount':'0','effectCertCount':'0'}",
  crtNewCert: ok,
  replaceCert: ok,
  dlCert: ok,
  qrySvrCertInfo: ok,
  qryClntCertInfo: ok,
  qryIECertInfo: ok,
  impUserCert: ok,
  bakUserCert: ok,
  changePfxPwd: ok,
  deployCert: ok,
  openFileManager: null,
  closeApp: null,
  getRandom: "{'errCode':'0','errMsg':'','rnd':'0.500000'}",
  isDepCertAuto: "{'errCode':'0','errMsg':'','autoDepCert':'N'}",
  isClientDepCertAble: "{'errCode':'0','errMsg':'','depCertAble':'Y'}",
  sendOtp: ok,
  validateOtp: ok,
};

// Runs in the page before its own script. A reply is a value (every call) or a list
// (one entry per call, the last one kept).
function installScriptedExternal(replies) {
  const state = { calls: [], replies };
  const external = {};
  for (const name of Object.keys(replies)) {
    external[name] = function (...args) {
      state.calls.push({ method: name, args: args.map(String) });
      const reply = state.replies[name];
      if (!Array.isArray(reply)) return reply === null ? undefined : reply;
      const next = reply.length > 1 ? reply.shift() : reply[0];
      return next === null ? undefined : next;
    };
  }
  Object.defineProperty(window, 'external', { value: external, configurable: true });
  Object.defineProperty(window, '__scripted', { value: state, configurable: true });
}

export class ScriptedPage {
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.dialogs = [];
    this.confirmAnswers = [];
    page.on('dialog', (dialog) => {
      this.dialogs.push({ type: dialog.type(), message: dialog.message() });
      const yes = dialog.type() === 'confirm' ? this.confirmAnswers.shift() === true : true;
      (yes ? dialog.accept() : dialog.dismiss()).catch(() => {});
    });
  }

  // Opens `url` with `replies` over the defaults; `clock` installs Playwright's fake clock
  // first, so the page's timers and Date run only when the test moves the time on.
  static async open(browser, { url = mainPageUrl, replies = {}, clock = false,
                               confirms = [] } = {}) {
    const context = await browser.newContext({ viewport: { width: 640, height: 535 } });
    const page = await context.newPage();
    page.setDefaultTimeout(10000);
    const scripted = new ScriptedPage(context, page);
    scripted.clock = clock;
    const start = new Date('2026-12-01T09:00:00+08:00').getTime();
    if (clock) await page.clock.install({ time: start });
    await scripted.reopen({ url, replies, confirms });
    // The page's time moves only when the test moves it, not with the machine's.
    if (clock) await page.clock.pauseAt(start + 1000);
    return scripted;
  }

  // Loads the page afresh in the same tab with new replies (a new tab costs a new page
  // process, which a busy machine is slow to start). The last replies given win.
  async reopen({ url = mainPageUrl, replies = {}, confirms = [] } = {}) {
    this.dialogs.length = 0;
    this.confirmAnswers.length = 0;
    this.confirmAnswers.push(...confirms);
    await this.page.addInitScript(installScriptedExternal, { ...defaultReplies, ...replies });
    await this.page.goto(url, { waitUntil: 'load' });
  }

  close() { return this.context.close(); }

  // Replaces the replies of the methods named in `replies`.
  setReplies(replies) {
    return this.page.evaluate((r) => Object.assign(window.__scripted.replies, r), replies);
  }

  // Every call so far, as {method, args}; `except` leaves out the named methods.
  async calls({ except = [] } = {}) {
    const calls = await this.page.evaluate(() => window.__scripted.calls);
    return calls.filter((call) => !except.includes(call.method));
  }

  async callsOf(method) {
    return (await this.calls()).filter((call) => call.method === method);
  }

  async clearCalls() {
    await this.page.evaluate(() => { window.__scripted.calls.length = 0; });
    this.dialogs.length = 0;
  }

  messages() { return this.dialogs.map((dialog) => dialog.message); }

  // Types the identity number and password, presses the log-in button and lets the page
  // finish what it does after the login.
  async login(idno = 'A123456789', pwd = 'demo1234') {
    await this.page.fill('#idno', idno);
    await this.page.fill('#pwd', pwd);
    await this.page.click('#btnLogin');
    await this.settle();
  }

  // Lets the page run what it left for after its next repaint (questions and messages that
  // follow a change on the page), with the fake clock too.
  async settle() {
    if (this.clock) {
      await this.page.clock.runFor(100);
    } else {
      await this.page.evaluate(() => new Promise((done) => {
        requestAnimationFrame(() => setTimeout(done, 0));
      }));
    }
  }

  async screenshot(name) {
    mkdirSync(artifactDir, { recursive: true });
    const file = path.join(artifactDir, `${name}.png`);
    await this.page.screenshot({ path: file });
    return file;
  }
}

// A reply text as the program builds it: every value single-quoted, escaped as JavaScript
// string content.
export function replyText(fields) {
  const escape = (value) => String(value).replace(/\\/g, '\\\\').replace(/'/g, "\\'")
      .replace(/\n/g, '\\n').replace(/\r/g, '\\r').replace(/<\//g, '<\\/');
  return '{' + Object.entries(fields).map(([k, v]) => `'${k}':'${escape(v)}'`).join(',') + '}';
}

// A successful reply with `fields` after errCode and errMsg.
export const okReply = (fields = {}) => replyText({ errCode: '0', errMsg: '', ...fields });

export const fnStatusReply = (fnStatus, certCount = '0', effectCertCount = '0') =>
  okReply({ fnStatus, certCount, effectCertCount });

// One browser for the test file and one tab in it, in which each test loads the page afresh:
// withPage(options, run) reopens the page with ScriptedPage options and runs `run(scripted,
// page)`; browser() is there for tests that need a tab of their own (the fake clock).
export function useBrowser() {
  let browser;
  let shared;
  before(async () => {
    browser = await launchBrowser();
    shared = await ScriptedPage.open(browser);
  });
  after(async () => { await browser?.close(); });
  return {
    browser: () => browser,
    withPage: async (options, run) => {
      await shared.reopen(options);
      return run(shared, shared.page);
    },
  };
}

// A tab of its own with the fake clock installed, closed after `run` whatever happens.
export async function withClockPage(browser, options, run) {
  const scripted = await ScriptedPage.open(browser, { ...options, clock: true });
  try {
    return await run(scripted, scripted.page);
  } finally {
    await scripted.close();
  }
}
