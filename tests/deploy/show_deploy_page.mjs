// Opens a deployment page in Debian's Chromium (headless, through Playwright as the page
// tests do), waits for the template's script to finish, saves a screenshot and prints
// what the page shows as one JSON line: node show_deploy_page.mjs <url> <screenshot.png>
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
// playwright-core is installed once, for the page tests.
const require = createRequire(path.resolve(here, '../page/package.json'));
const { chromium } = require('playwright-core');

const [url, screenshot] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 520 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('status')?.textContent !== '');
  const shown = await page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    return { cn: text('cn'), serial: text('serial'), issuer: text('issuer'),
             packageSize: text('packageSize'), status: text('status') };
  });
  mkdirSync(path.dirname(screenshot), { recursive: true });
  await page.screenshot({ path: screenshot, fullPage: true });
  console.log(JSON.stringify({ ...shown, errors }));
} finally {
  await browser.close();
}
