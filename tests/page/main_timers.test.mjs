// The main page's timers under Playwright's fake clock: the keep-alive, the warning before
// the automatic logout, the logout itself, and the OTP panel with its countdown.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { fnStatusReply, okReply, useBrowser, withClockPage } from './support.mjs';

const { browser, withPage } = useBrowser();

const minutes = (count) => count * 60 * 1000;
const seconds = (count) => count * 1000;

// A click where the page has nothing to press.
const clickEmptySpot = (page) => page.mouse.click(630, 528);

describe('inactivity', () => {
  test('a click keeps the session alive only after more than five minutes without input',
       () => withClockPage(browser(), {}, async (scripted, page) => {
    await scripted.login();
    await page.clock.runFor(minutes(4));
    await clickEmptySpot(page);
    assert.deepEqual(await scripted.callsOf('iAmAlive'), []);
    await page.clock.runFor(minutes(6));
    await clickEmptySpot(page);
    await page.keyboard.press('Shift');  // right after: no second keep-alive
    assert.deepEqual(await scripted.callsOf('iAmAlive'), [{ method: 'iAmAlive', args: [] }]);
    assert.equal(await page.evaluate(() => window.usrLogin), true);
  }));

  test('a key press counts as input, also before login',
       () => withClockPage(browser(), {}, async (scripted, page) => {
    await page.clock.runFor(minutes(5) + seconds(2));
    await page.keyboard.press('Tab');
    assert.equal((await scripted.callsOf('iAmAlive')).length, 1);
  }));

  test('the warning shows 30 seconds before the limit, input hides it, and at the limit the ' +
       'program logs out and closes', () => withClockPage(browser(), {}, async (scripted, page) => {
    await scripted.login();
    await page.clock.runFor(seconds(569));
    assert.equal(await page.isVisible('#divCountDownMask'), false);
    await page.clock.runFor(seconds(1));
    assert.equal(await page.isVisible('#divCountDownMask'), true);
    assert.equal(await page.textContent('#divCountDownMask'), '系統將在30秒後自動登出!!');
    const style = await page.evaluate(() => {
      const mask = getComputedStyle(document.getElementById('divCountDownMask'));
      const text = getComputedStyle(document.querySelector('#divCountDownMask span'));
      return [mask.zIndex, mask.opacity, text.color, text.fontWeight,
              Math.round(parseFloat(text.fontSize) * 0.75)];  // px to pt
    });
    assert.deepEqual(style, ['5', '0.8', 'rgb(255, 0, 0)', '700', 14]);
    await page.clock.runFor(seconds(20));
    assert.equal(await page.textContent('#divCountDownMask'), '系統將在10秒後自動登出!!');
    await scripted.screenshot('main-logout-warning');

    await clickEmptySpot(page);  // lands on the warning layer
    assert.equal(await page.isVisible('#divCountDownMask'), false);
    await page.clock.runFor(seconds(569));
    assert.equal(await page.isVisible('#divCountDownMask'), false, 'ten minutes from the click');
    assert.deepEqual(await scripted.callsOf('doLogout'), []);

    await scripted.clearCalls();
    await page.clock.runFor(seconds(31));
    assert.deepEqual(await scripted.calls(), [{ method: 'doLogout', args: ['A123456789'] },
                                              { method: 'closeApp', args: [] }]);
    await page.clock.runFor(seconds(10));
    assert.equal((await scripted.callsOf('doLogout')).length, 1, 'logged out once');
  }));
});

const fieldState = (page) => page.evaluate(() => {
  const send = document.getElementById('btnSendOtp');
  const validate = document.getElementById('btnOtpValidate');
  const code = document.getElementById('otpCode');
  return {
    shown: getComputedStyle(document.getElementById('divOtpValidateDlg')).display !== 'none',
    send: [send.value, send.readonly, send.className],
    validate: [validate.readonly, validate.className],
    code: [code.value, code.disabled],
  };
});

// Logs in and forgets what the login asked and called.
async function loginQuietly(scripted) {
  await scripted.login();
  await scripted.clearCalls();
}

// Logged in with a status that sends the user through the OTP panel for both operations.
const otpUser = (extra = {}) => ({ replies: { getFnStatus: fnStatusReply('11001'), ...extra } });

describe('OTP panel', () => {
  test('opens with the first mobile number masked and only the send button usable',
       async () => {
    for (const [phone, email, label, shown, send] of [
      ['0912345678,0922333444', 'a@b.c', '將發送OTP驗證碼到以下手機號碼：', '0912***678', '發送簡訊'],
      ['1234567', '', '將發送OTP驗證碼到以下手機號碼：', '1234567', '發送簡訊'],
      ['', 'demo.user@example.com,x@y.z', '將發送OTP驗證碼到以下電子郵件信箱：',
       'dem***@example.com', '發送驗證碼'],
      ['', 'ab@example.com', '將發送OTP驗證碼到以下電子郵件信箱：', 'a***@example.com', '發送驗證碼'],
    ]) {
      await withPage(otpUser({ doLogin: okReply({ phone, email }) }), async (scripted, page) => {
        await loginQuietly(scripted);
        await page.click('#btnApplyCert');
        assert.equal(await page.textContent('#pOtpTarget'), label);
        assert.equal(await page.textContent('#tdCellPhoneNo'), shown);
        assert.deepEqual(await fieldState(page), {
          shown: true, send: [send, false, 'otpButton'], validate: [true, 'otpButton-disabled'],
          code: ['', true],
        });
        if (phone === '0912345678,0922333444') await scripted.screenshot('main-otp-panel');
      });
    }
  });

  test('the code field keeps digits only, at most six', () => withPage(otpUser(),
                                                                       async (scripted, page) => {
    await loginQuietly(scripted);
    await page.click('#btnApplyCert');
    await page.click('#btnSendOtp');
    for (const [typed, kept] of [['ab12cd34ef5678', '123456'], ['１2 3-4', '234'], ['x', '']]) {
      await page.fill('#otpCode', '');
      await page.type('#otpCode', typed);
      assert.equal(await page.inputValue('#otpCode'), kept, typed);
    }
  }));

  test('sending: the countdown, the resend after 31 seconds and the time-out',
       () => withClockPage(browser(), otpUser(), async (scripted, page) => {
    await loginQuietly(scripted);
    await page.click('#btnApplyCert');
    await scripted.clearCalls();
    await page.click('#btnSendOtp');
    assert.deepEqual(await scripted.calls(), [{ method: 'sendOtp', args: ['1', '1'] }]);
    assert.deepEqual(scripted.messages(), ['OTP 驗證碼已送出!!']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'otpCode');
    assert.deepEqual(await fieldState(page), {
      shown: true, send: ['發送簡訊', true, 'otpButton-disabled'],
      validate: [false, 'otpButton'], code: ['', false],
    });
    await page.click('#btnSendOtp');  // not usable yet
    assert.equal((await scripted.callsOf('sendOtp')).length, 1);

    await page.clock.runFor(seconds(1));
    assert.equal(await page.inputValue('#btnSendOtp'), '倒數 4 分 59 秒');
    await page.clock.runFor(seconds(29));
    assert.deepEqual((await fieldState(page)).send, ['倒數 4 分 30 秒', true, 'otpButton-disabled']);
    await page.clock.runFor(seconds(1));
    assert.deepEqual((await fieldState(page)).send, ['倒數 4 分 29 秒', false, 'otpButton']);
    await page.clock.runFor(seconds(210));
    assert.equal(await page.inputValue('#btnSendOtp'), '倒數 59 秒');

    await page.clock.runFor(seconds(59));
    await scripted.settle();
    assert.deepEqual(scripted.messages(), ['OTP 驗證碼已送出!!', '驗證逾時, 請重新嘗試憑證申請!!']);
    assert.deepEqual(await fieldState(page), {
      shown: false, send: ['發送簡訊', false, 'otpButton'], validate: [true, 'otpButton-disabled'],
      code: ['', true],
    });
    await page.clock.runFor(seconds(5));
    assert.equal(scripted.dialogs.length, 2, 'the countdown has stopped');
  }));

  test('a failed send tells why and lets the user try again',
       () => withPage(otpUser({ sendOtp: "{'errCode':'999','errMsg':'OTP發送失敗'}" }),
                      async (scripted, page) => {
    await loginQuietly(scripted);
    await page.click('#btnRenewCert');
    await page.click('#btnSendOtp');
    assert.deepEqual(scripted.messages(),
                     ['傳送 OTP 驗證碼失敗!!\nOTP發送失敗\n請稍後再重新嘗試進行憑證更新。']);
    assert.deepEqual(await fieldState(page), {
      shown: true, send: ['發送簡訊', false, 'otpButton'], validate: [true, 'otpButton-disabled'],
      code: ['', true],
    });
  }));

  test('three wrong codes close the panel', async () => {
    const wrong = "{'errCode':'999','errMsg':''}";
    for (const [reply, messages] of [
      [wrong, ['OTP 驗證碼錯誤!!\n累計輸入錯誤1次, 請重新輸入驗證碼。',
               'OTP 驗證碼錯誤!!\n累計輸入錯誤2次, 請重新輸入驗證碼。',
               'OTP 驗證碼錯誤!!\n驗證碼輸入錯誤已超過3次, 請重新進行憑證申請。']],
      ["{'errCode':'999','errMsg':'驗證碼錯誤(E01)'}",
       ['驗證碼錯誤(E01)', '驗證碼錯誤(E01)', '驗證碼錯誤(E01)']],
    ]) {
      await withPage(otpUser({ validateOtp: reply }), async (scripted, page) => {
        await loginQuietly(scripted);
        await page.click('#btnApplyCert');
        await page.click('#btnSendOtp');
        await scripted.clearCalls();
        for (let attempt = 1; attempt <= 3; ++attempt) {
          assert.equal(await page.isVisible('#divOtpValidateDlg'), true, `before attempt ${attempt}`);
          await page.fill('#otpCode', `00000${attempt}`);
          await page.click('#btnOtpValidate');
          assert.equal(await page.inputValue('#otpCode'), '');
        }
        assert.deepEqual(scripted.messages(), messages);
        assert.equal(await page.isVisible('#divOtpValidateDlg'), false);
        assert.deepEqual((await scripted.calls()).map((call) => call.args),
                         [['000001'], ['000002'], ['000003']]);
      });
    }
  });

  test('an empty code is not sent', () => withPage(otpUser(), async (scripted, page) => {
    await loginQuietly(scripted);
    await page.click('#btnApplyCert');
    await page.click('#btnOtpValidate');  // not usable before a code was sent
    await page.click('#btnSendOtp');
    await page.click('#btnOtpValidate');
    assert.deepEqual(scripted.messages(), ['OTP 驗證碼已送出!!', 'OTP 驗證碼未輸入!!']);
    assert.deepEqual(await scripted.callsOf('validateOtp'), []);
  }));

  // The panel belongs to the button that opened it, also when the status would allow both.
  const operations = [
    ['11001', '#btnApplyCert', '1', '憑證申請', 'crtNewCert', '憑證申請完成'],
    ['11001', '#btnRenewCert', '2', '憑證更新', 'replaceCert', '憑證更新完成'],
    ['10001', '#btnApplyCert', '1', '憑證申請', 'crtNewCert', '憑證申請完成'],
    ['01001', '#btnRenewCert', '2', '憑證更新', 'replaceCert', '憑證更新完成'],
  ];
  for (const [status, button, opType, action, operation, done] of operations) {
    test(`status ${status}, ${button}: a correct code continues with ${operation}`,
         () => withPage({ replies: { getFnStatus: fnStatusReply(status) } },
                        async (scripted, page) => {
      await loginQuietly(scripted);
      await scripted.clearCalls();
      await page.click(button);
      await page.click('#btnSendOtp');
      await page.fill('#otpCode', '123456');
      await page.click('#btnOtpValidate');
      await scripted.settle();
      const calls = await scripted.calls();
      assert.deepEqual(calls.slice(0, 4), [
        { method: 'sendOtp', args: ['1', opType] }, { method: 'validateOtp', args: ['123456'] },
        { method: 'isDepCertAuto', args: [] }, { method: operation, args: ['A123456789'] }]);
      assert.equal(calls.filter((call) => /^(crtNewCert|replaceCert)$/.test(call.method)).length, 1);
      assert.deepEqual(scripted.messages(), [
        'OTP 驗證碼已送出!!', `OTP 驗證碼正確, 接下來將為您繼續進行${action}作業`, done]);
      assert.equal(await page.isVisible('#divOtpValidateDlg'), false);
    }));

    test(`status ${status}, ${button}: the close icon cancels the ${action}`,
         () => withClockPage(browser(), { replies: { getFnStatus: fnStatusReply(status) } },
                             async (scripted, page) => {
      await loginQuietly(scripted);
      await page.click(button);
      await page.click('#btnSendOtp');
      await page.click('#imgOtpClose');
      assert.deepEqual(scripted.messages(),
                       ['OTP 驗證碼已送出!!', `您選擇了取消 OTP 驗證, 請重新進行${action}!!`]);
      assert.equal(await page.isVisible('#divOtpValidateDlg'), false);
      await page.clock.runFor(seconds(301));
      assert.equal(scripted.dialogs.length, 2, 'closing stopped the countdown');
    }));
  }
});
