// The main page from start-up to log-out: the log-in form, the function buttons the
// function status gives, the guided start and the log-out question.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { fnStatusReply as fnStatus, okReply as ok, useBrowser } from './support.mjs';

const { withPage } = useBrowser();

const functionButtons = ['btnApplyCert', 'btnRenewCert', 'btnQrySvrCert', 'btnImpCert',
                         'btnExpCert', 'btnChgUsrPwd', 'btnDepCert', 'btnDlCert'];

// Which function buttons are enabled, by id (the absent ones left out).
function enabledButtons(page) {
  return page.evaluate((ids) => ids.filter((id) => {
    const button = document.getElementById(id);
    return button && !button.disabled;
  }), functionButtons);
}

describe('start-up', () => {
  test('shows the logged-out page with its labels and asks only whether it can deploy',
       () => withPage({}, async (scripted, page) => {
    const state = await page.evaluate(() => {
      const value = (id) => document.getElementById(id).value;
      const plain = document.getElementsByName('chkPwdInPlainText')[0];
      return {
        labels: ['btnLogin', 'btnApplyCert', 'btnRenewCert', 'btnQrySvrCert', 'btnImpCert',
                 'btnExpCert', 'btnChgUsrPwd', 'btnDepCert', 'btnTest', 'btnOpnFMgr',
                 'btnGenIdno'].map(value),
        captions: [document.getElementById('tdIdLabel').textContent,
                   plain.parentElement.textContent.trim()],
        legends: [...document.querySelectorAll('legend')].map((legend) => legend.textContent),
        genIdnoShown: getComputedStyle(document.getElementById('btnGenIdno')).display !== 'none',
        otpShown: getComputedStyle(document.getElementById('divOtpValidateDlg')).display !== 'none',
        fieldsEnabled: !document.getElementById('idno').disabled &&
                       !document.getElementById('pwd').disabled && !plain.disabled,
        pwdType: document.getElementById('pwd').type,
        bodyId: document.body.id,
        clientDepCertAbleFlg: window.clientDepCertAbleFlg,
        globals: [window.usrLogin, window.userIdno, window.currentUserFnStatus, window.debugMode,
                  window.timeOutLimit, window.timeOutPrompt, window.otpCountDownMax,
                  window.otpResendPause, window.otpRetryMaxFailCount],
        images: [...document.images].map((image) => image.complete && image.naturalWidth > 0),
      };
    });
    assert.deepEqual(state.labels, ['登入', '憑證申請', '憑證展期', '檢視憑證資訊', '憑證匯入',
                                    '憑證備份', '憑證檔密碼變更', '瀏覽器憑證安裝',
                                    '客戶專區(憑證註銷)', '...', '...']);
    assert.deepEqual(state.captions, ['身分證字號:', '密碼顯示明碼']);
    assert.deepEqual(state.legends, ['步驟一 : 登入', '步驟二 : 功能選擇', '主機端憑證資訊',
                                     '您電腦上的憑證資訊', '憑證檔儲存位置']);
    assert.equal(state.genIdnoShown, false);
    assert.equal(state.otpShown, false);
    assert.equal(state.fieldsEnabled, true);
    assert.equal(state.pwdType, 'password');
    assert.equal(state.bodyId, 'CVALODlg');
    assert.equal(state.clientDepCertAbleFlg, true);
    assert.deepEqual(state.globals, [false, '', '', false, 600, 30, 300, 30, 3]);
    assert.deepEqual(state.images, [true, true], 'the logo and the close icon load');
    assert.deepEqual(await enabledButtons(page), []);
    assert.deepEqual(await scripted.calls(), [{ method: 'isClientDepCertAble', args: [] }]);
    await scripted.screenshot('main-logged-out');
  }));

  test('cannot deploy when the program says no or fails', async () => {
    for (const reply of ["{'errCode':'0','errMsg':'','depCertAble':'N'}",
                         "{'errCode':'1','errMsg':'x','depCertAble':'Y'}"]) {
      await withPage({ replies: { isClientDepCertAble: reply } }, async (scripted, page) => {
        assert.equal(await page.evaluate(() => window.clientDepCertAbleFlg), false, reply);
      });
    }
  });
});

describe('log in', () => {
  test('sends the identity number in upper case, trimmed at one end', async () => {
    for (const [typed, sent] of [['a123456789', 'A123456789'], ['  a123456789', 'A123456789'],
                                 ['b12345678 ', 'B12345678']]) {
      await withPage({}, async (scripted, page) => {
        await scripted.login(typed, ' pass word');
        assert.deepEqual((await scripted.callsOf('doLogin'))[0].args, [sent, 'pass word']);
        assert.equal(await page.inputValue('#idno'), sent);
      });
    }
  });

  test('empty fields are refused before anything is sent', async () => {
    for (const [idno, pwd, alert] of [['', 'demo1234', '身分證字號空白'],
                                      ['   ', 'demo1234', '身分證字號空白'],
                                      ['A123456789', '', '登入密碼空白'],
                                      ['A123456789', '  ', '登入密碼空白']]) {
      await withPage({}, async (scripted) => {
        await scripted.login(idno, pwd);
        assert.deepEqual(scripted.messages(), [alert]);
        assert.deepEqual(await scripted.callsOf('doLogin'), []);
      });
    }
  });

  test('a failed login shows its message, or its own words for an empty one', async () => {
    for (const [reply, alert] of [["{'errCode':'53901','errMsg':'<53901>登入失敗, 密碼錯誤'}",
                                   '<53901>登入失敗, 密碼錯誤'],
                                  ["{'errCode':'59999','errMsg':''}", '登入失敗'],
                                  // A reply that cannot be read is the program's failure.
                                  ['{broken', '<1>不明的錯誤'], [null, '<1>不明的錯誤']]) {
      await withPage({ replies: { doLogin: reply } }, async (scripted, page) => {
        await scripted.login();
        assert.deepEqual(scripted.messages(), [alert]);
        const state = await page.evaluate(() => [window.usrLogin,
          document.getElementById('idno').disabled, document.getElementById('btnLogin').value]);
        assert.deepEqual(state, [false, false, '登入']);
        assert.deepEqual(await scripted.callsOf('getFnStatus'), []);
      });
    }
  });

  test('Enter in the password field logs in; the fields lock and the password is hidden again',
       () => withPage({ replies: { doLogin: ok({ phone: '0912345678,0922333444', email: '' }) } },
                      async (scripted, page) => {
    await page.fill('#idno', 'A123456789');
    await page.fill('#pwd', 'demo1234');
    await page.check('input[name="chkPwdInPlainText"]');
    assert.equal(await page.getAttribute('#pwd', 'type'), 'text');
    await page.press('#pwd', 'Enter');
    const state = await page.evaluate(() => {
      const plain = document.getElementsByName('chkPwdInPlainText')[0];
      const pwd = document.getElementById('pwd');
      return [window.usrLogin, window.userIdno, window.currentUserPhoneNo, window.currentUserEmail,
              plain.checked, plain.disabled, pwd.type, pwd.value, pwd.disabled,
              document.getElementById('idno').disabled, document.getElementById('btnLogin').value];
    });
    assert.deepEqual(state, [true, 'A123456789', ['0912345678', '0922333444'], [], false, true,
                             'password', 'demo1234', true, true, '登出']);
    assert.deepEqual((await scripted.calls()).map((call) => call.method),
                     ['isClientDepCertAble', 'doLogin', 'getFnStatus', 'getClientPfxFilePath']);
  }));
});

describe('function buttons', () => {
  // [status reply, phone, email, enabled buttons, dialogs]
  const cases = [
    ['renewal due', fnStatus('01'), '0912345678', '',
     ['btnRenewCert', 'btnChgUsrPwd'], ['您的憑證即將到期, 直接進行憑證更新??']],
    ['no phone and no e-mail', fnStatus('10001', '1', '1'), '', '',
     ['btnQrySvrCert', 'btnImpCert', 'btnExpCert', 'btnChgUsrPwd', 'btnDepCert', 'btnDlCert'],
     ['由於您未留存手機或Email資訊以進行憑證作業 OTP 驗證, \n因此無法進行憑證申請或更新作業, ' +
      '請與客服人員連繫。']],
    ['no phone and no e-mail, renewal due', fnStatus('01'), '', '', ['btnChgUsrPwd'],
     ['由於您未留存手機或Email資訊以進行憑證作業 OTP 驗證, \n因此無法進行憑證申請或更新作業, ' +
      '請與客服人員連繫。']],
    ['e-mail only keeps the OTP operations', fnStatus('01'), '', 'demo@example.com',
     ['btnRenewCert', 'btnChgUsrPwd'], ['您的憑證即將到期, 直接進行憑證更新??']],
    ['download from the fifth character', fnStatus('00001', '2', '0'), '0912345678', '',
     ['btnQrySvrCert', 'btnChgUsrPwd', 'btnDlCert'], []],
    ['a fifth character of 0', fnStatus('00000', '0', '3'), '0912345678', '',
     ['btnImpCert', 'btnExpCert', 'btnChgUsrPwd', 'btnDepCert'], []],
    ['a status of four characters', fnStatus('0000'), '0912345678', '', ['btnChgUsrPwd'], []],
    ['counts that are not numbers', fnStatus('00', 'x1', ''), '0912345678', '',
     ['btnChgUsrPwd'], []],
    ['an empty status', fnStatus(''), '0912345678', '',
     ['btnApplyCert', 'btnRenewCert', 'btnChgUsrPwd'], []],
    ['a failed status query', "{'errCode':'54103','errMsg':'<54103>查詢失敗','fnStatus':'00000'," +
     "'certCount':'5','effectCertCount':'5'}", '0912345678', '',
     ['btnApplyCert', 'btnRenewCert', 'btnChgUsrPwd'], ['<54103>查詢失敗']],
  ];
  for (const [name, status, phone, email, enabled, dialogs] of cases) {
    test(name, () => withPage({ replies: { getFnStatus: status, doLogin: ok({ phone, email }) } },
                              async (scripted, page) => {
      // The download button is not on the page; where a page has it, the status drives it.
      await page.evaluate(() => {
        const button = document.createElement('input');
        Object.assign(button, { type: 'button', id: 'btnDlCert', value: '憑證下載',
                                disabled: true });
        document.querySelector('.functions').appendChild(button);
      });
      await scripted.login();
      assert.deepEqual(await enabledButtons(page), enabled);
      assert.deepEqual(scripted.messages(), dialogs);
    }));
  }
});

describe('guided start', () => {
  // [status, the one question asked, what a yes starts]
  const cases = [
    ['30001', '直接開始憑證申請??', 'crtNewCert'],
    ['10001', '直接開始憑證申請??', 'otp'],
    ['20001', '您的憑證申請操作未完成, 繼續進行憑證申請??', 'crtNewCert'],
    ['01001', '您的憑證即將到期, 直接進行憑證更新??', 'otp'],
    ['02001', '您的憑證更新操作尚未完成, 繼續進行憑證更新??', 'replaceCert'],
    ['11', '直接開始憑證申請??', 'otp'],
    ['22', '您的憑證申請操作未完成, 繼續進行憑證申請??', 'crtNewCert'],
  ];
  for (const [status, question, started] of cases) {
    test(`status ${status}`, async () => {
      for (const yes of [false, true]) {
        await withPage({ replies: { getFnStatus: fnStatus(status) }, confirms: [yes] },
                       async (scripted, page) => {
          await scripted.login();
          assert.equal(scripted.dialogs[0]?.message, question);
          assert.equal(scripted.dialogs[0]?.type, 'confirm');
          const otpShown = await page.isVisible('#divOtpValidateDlg');
          const operations = (await scripted.calls())
              .filter((call) => ['crtNewCert', 'replaceCert'].includes(call.method));
          if (!yes) {
            assert.equal(scripted.dialogs.length, 1, 'one question only');
            assert.deepEqual([otpShown, operations], [false, []]);
          } else if (started === 'otp') {
            assert.deepEqual([otpShown, operations], [true, []]);
          } else {
            assert.deepEqual([otpShown, operations],
                             [false, [{ method: started, args: ['A123456789'] }]]);
          }
        });
      }
    });
  }

  test('nothing is asked for a status with nothing to start', async () => {
    for (const status of ['00001', '', '  ', '0301']) {
      await withPage({ replies: { getFnStatus: fnStatus(status) } }, async (scripted) => {
        await scripted.login();
        assert.deepEqual(scripted.dialogs, [], status);
      });
    }
  });
});

describe('log out', () => {
  test('asks first, then logs out and closes; a failed logout is still told', async () => {
    for (const [yes, result, calls, dialogs] of [
      [false, 0, [], ['您確定要執行登出並關閉應用程式??']],
      [true, 0, ['doLogout', 'closeApp'], ['您確定要執行登出並關閉應用程式??']],
      [true, 54003, ['doLogout', 'closeApp'], ['您確定要執行登出並關閉應用程式??', '登出失敗']],
    ]) {
      await withPage({ replies: { doLogout: result } }, async (scripted, page) => {
        await scripted.login();
        await scripted.clearCalls();
        scripted.confirmAnswers.push(yes);
        await page.click('#btnLogin');
        const made = await scripted.calls();
        assert.deepEqual(made.map((call) => call.method), calls);
        if (yes) assert.deepEqual(made[0].args, ['A123456789']);
        assert.deepEqual(scripted.messages(), dialogs);
      });
    }
  });
});
