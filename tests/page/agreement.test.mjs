// The agreement page: "下一步" is there only while the box is checked.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { agreementPageUrl, useBrowser } from './support.mjs';

const { withPage } = useBrowser();

test('checking the box shows 下一步 and unchecking hides it', () => withPage(
    { url: agreementPageUrl }, async (scripted, page) => {
  await page.setViewportSize({ width: 554, height: 364 });  // the agreement dialog's page
  const page1 = await page.evaluate(() => ({
    bodyId: document.body.id,
    label: document.querySelector('label[for="chbAgree"], label:has(#chbAgree)')?.textContent,
    button: document.getElementById('ButtonOK').textContent,
    clauses: [...document.querySelectorAll('table.agreement td.number')].map((td) => td.textContent),
    warning: getComputedStyle(document.querySelector('table.agreement .warning')).color,
    links: [...document.querySelectorAll('table.agreement a')].map((a) => a.protocol),
    cancel: document.getElementById('ButtonCancel'),
  }));
  assert.deepEqual(page1, {
    bodyId: 'CVALOAgmntDlg', label: '我同意以上用戶約定條款', button: '下一步',
    clauses: ['一、', '二、', '三、', '四、', '五、', '六、', '七、'],
    warning: 'rgb(192, 0, 0)', links: ['https:'], cancel: null,
  });
  assert.equal(await page.isVisible('#ButtonOK'), false);
  await page.click('#chbAgree');
  assert.equal(await page.isVisible('#ButtonOK'), true);
  await scripted.screenshot('agreement-checked');
  await page.click('text=我同意以上用戶約定條款');  // the label works the box too
  assert.equal(await page.isVisible('#ButtonOK'), false);
  await page.click('#chbAgree');
  assert.equal(await page.isVisible('#ButtonOK'), true);
}));
