// The main page's certificate operations: the two certificate panels, application and
// renewal with automatic deployment, import, backup, password change, deployment, the PFX
// path, the file manager and the customer web area.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { fnStatusReply, okReply, replyText, useBrowser } from './support.mjs';

const { withPage } = useBrowser();

const gatewayCert = {
  actFlg: 'Y', certUserId: 'A123456789', cn: 'A123456789-00-00',
  notAfter: '20271212235959', notBefore: '20261212000000',
  serial: '5F3A9C0012AB34CD56EF7890ABCDEF12', state: '0', stateMessage: '憑證有效',
};
const localCert = {
  certUserId: 'A123456789', cn: 'A123456789-00-00', issuer: 'CN=VALO Test CA',
  notAfter: '20271212235959', notBefore: '20261212000000', o: 'VALO', ou: 'RA',
  serial: '5F3A9C0012AB34CD56EF7890ABCDEF12',
};
const pfxPath = '/home/user/.local/share/valo/A123456789.pfx';
const loggedInWithCerts = {
  getFnStatus: fnStatusReply('00001', '1', '1'),
  qrySvrCertInfo: okReply(gatewayCert),
  qryIECertInfo: okReply(localCert),
  getClientPfxFilePath: okReply({ pfxFilePath: pfxPath, pfxFileExist: 'Y' }),
};

// The rows of the panel in `cell` as [caption, text, colour], and whether it has a table.
function panel(page, cell) {
  return page.evaluate((id) => {
    const element = document.getElementById(id);
    return {
      legend: element.querySelector('legend')?.textContent,
      tableClass: element.querySelector('table')?.className ?? null,
      rows: [...element.querySelectorAll('tr')].map((row) => [
        row.cells[0].textContent, row.cells[1].textContent, getComputedStyle(row.cells[1]).color]),
      elements: element.querySelectorAll('img, script, b, a').length,
    };
  }, cell);
}

const black = 'rgb(29, 29, 29)';
const royalBlue = 'rgb(65, 105, 225)';
const red = 'rgb(255, 0, 0)';

describe('certificate panels', () => {
  test('after login both panels show their certificates with the date format',
       () => withPage({ replies: loggedInWithCerts }, async (scripted, page) => {
    await scripted.login();
    assert.deepEqual(await panel(page, 'tdSvrCertInfo'), {
      legend: '主機端憑證資訊', tableClass: 'certInfo', elements: 0, rows: [
        ['身分證號', 'A123456789', black], ['CN', 'A123456789-00-00', black],
        ['憑證序號', '5F3A9C0012AB34CD56EF7890ABCDEF12', black],
        ['憑證效期(起)', '2026/12/12 00:00:00', black],
        ['憑證效期(迄)', '2027/12/12 23:59:59', black],
        ['憑證狀態', '憑證有效(0)', royalBlue], ['憑證安裝', '已完成安裝', black]],
    });
    assert.deepEqual(await panel(page, 'tdClntCertInfo'), {
      legend: '您電腦上的憑證資訊', tableClass: 'certInfo', elements: 0, rows: [
        ['身分證號', 'A123456789', black], ['CN', 'A123456789-00-00', black],
        ['憑證序號', '5F3A9C0012AB34CD56EF7890ABCDEF12', black],
        ['憑證效期(起)', '2026/12/12 00:00:00', black],
        ['憑證效期(迄)', '2027/12/12 23:59:59', black]],
    });
    assert.equal(await page.textContent('#tdPfxFilePath'), pfxPath);
    assert.deepEqual(scripted.dialogs, [], 'nothing to start for this status');
    await scripted.screenshot('main-logged-in');
  }));

  test('states, installation flags and dates that cannot be read', async () => {
    // [fields over the gateway certificate, state row, installation row]
    const cases = [
      [{ state: '31', stateMessage: '憑證已註銷' }, ['憑證狀態', '憑證已註銷(31)', red],
       ['憑證安裝', '已完成安裝', black]],
      [{ state: '50', actFlg: 'N' }, ['憑證狀態', '憑證有效(50)', royalBlue],
       ['憑證安裝', '尚未安裝', black]],
      [{ state: '20', actFlg: '' }, ['憑證狀態', '憑證有效(20)', black],
       ['憑證安裝', '尚未安裝', black]],
      [{ state: '13', actFlg: undefined, notBefore: '2026-12-12 08:30:05.000' },
       ['憑證狀態', '憑證有效(13)', royalBlue], undefined],
    ];
    for (const [fields, stateRow, installRow] of cases) {
      const cert = { ...gatewayCert, ...fields };
      for (const key of Object.keys(cert)) if (cert[key] === undefined) delete cert[key];
      await withPage({ replies: { ...loggedInWithCerts, qrySvrCertInfo: okReply(cert),
                                  qryIECertInfo: okReply({ ...localCert, notAfter: '2027121' }) } },
                     async (scripted, page) => {
        await scripted.login();
        const rows = (await panel(page, 'tdSvrCertInfo')).rows;
        assert.deepEqual(rows[5], stateRow);
        assert.deepEqual(rows[6], installRow);
        if (fields.notBefore) assert.equal(rows[3][1], '2026/12/12 08:30:05');
        assert.equal((await panel(page, 'tdClntCertInfo')).rows[4][1], '\u00a0');
      });
    }
  });

  test('values are shown as text: markup in a field or a message stays text', async () => {
    const markup = '<img src=x onerror="window.injected=1"><b>x</b>';
    await withPage({ replies: {
      ...loggedInWithCerts,
      qrySvrCertInfo: okReply({ ...gatewayCert, cn: markup, stateMessage: markup }),
      qryIECertInfo: okReply({ ...localCert, certUserId: '</td></tr><script>window.injected=2</script>' }),
      getClientPfxFilePath: okReply({ pfxFilePath: markup, pfxFileExist: 'Y' }),
      doLogin: okReply({ phone: '<i>0912345678</i>', email: '' }),
      getFnStatus: fnStatusReply('10001', '1', '1'),
    } }, async (scripted, page) => {
      await scripted.login();
      await page.waitForTimeout(200);  // an injected image would have failed by now
      const server = await panel(page, 'tdSvrCertInfo');
      assert.equal(server.rows[1][1], markup);
      assert.equal(server.rows[5][1], `${markup}(0)`);
      assert.equal(server.elements, 0);
      const client = await panel(page, 'tdClntCertInfo');
      assert.equal(client.rows[0][1], '</td></tr><script>window.injected=2</script>');
      assert.equal(client.elements, 0);
      assert.equal(await page.textContent('#tdPfxFilePath'), markup);
      await page.click('#btnApplyCert');
      assert.equal(await page.textContent('#tdCellPhoneNo'), '<i>0***345678</i>');
      assert.equal(await page.evaluate(() => document.querySelectorAll('i, b, img[src=x]').length), 0);
      assert.equal(await page.evaluate(() => window.injected), undefined);
    });
  });

  test('a panel without a serial or a failed query shows an empty fieldset', async () => {
    for (const reply of ["{'errCode':'1','errMsg':''}", okReply({ ...localCert, serial: '' })]) {
      await withPage({ replies: { ...loggedInWithCerts, qryIECertInfo: reply } },
                     async (scripted, page) => {
        await scripted.login();
        assert.deepEqual(await panel(page, 'tdClntCertInfo'),
                         { legend: '您電腦上的憑證資訊', tableClass: null, rows: [], elements: 0 });
        assert.deepEqual(scripted.messages(), [], 'the query is not reported');
      });
    }
  });

  test('the view button queries both panels again', () => withPage({ replies: loggedInWithCerts },
                                                                     async (scripted, page) => {
    await scripted.login();
    await scripted.clearCalls();
    await page.click('#btnQrySvrCert');
    assert.deepEqual(await scripted.calls(), [{ method: 'qrySvrCertInfo', args: ['A123456789'] },
                                              { method: 'qryIECertInfo', args: ['A123456789'] }]);
  }));
});

describe('application and renewal', () => {
  // [status, button, operation, done text, automatic deployment, deployable]
  const cases = [
    ['30001', '#btnApplyCert', 'crtNewCert', '憑證申請完成', 'Y', 'Y'],
    ['20001', '#btnApplyCert', 'crtNewCert', '憑證申請完成', 'N', 'Y'],
    ['02001', '#btnRenewCert', 'replaceCert', '憑證更新完成', 'Y', 'N'],
  ];
  for (const [status, button, operation, done, auto, able] of cases) {
    test(`${operation} with automatic deployment ${auto} on a computer that can deploy: ${able}`,
         () => withPage({ replies: {
           ...loggedInWithCerts, getFnStatus: fnStatusReply(status, '1', '1'),
           isDepCertAuto: okReply({ autoDepCert: auto }),
           isClientDepCertAble: okReply({ depCertAble: able }),
         } }, async (scripted, page) => {
      await scripted.login();
      // The operation takes the identity number from the field, trimmed.
      await page.evaluate(() => { document.getElementById('idno').value = '  A123456789'; });
      await scripted.clearCalls();
      await page.click(button);
      const expected = ['isDepCertAuto', operation, 'getFnStatus', 'getClientPfxFilePath',
                        'qrySvrCertInfo', 'qryIECertInfo'];
      if (auto === 'Y' && able === 'Y') expected.push('deployCert');
      const calls = await scripted.calls();
      assert.deepEqual(calls.map((call) => call.method), expected);
      assert.deepEqual(calls[1].args, ['A123456789']);
      assert.deepEqual(scripted.messages(), [done]);
    }));
  }

  test('a failed application shows its message and leaves the page usable',
       () => withPage({ replies: {
         ...loggedInWithCerts, getFnStatus: fnStatusReply('30001', '1', '1'),
         crtNewCert: "{'errCode':'59101','errMsg':'<59101>使用者不同意用戶約定條款'}",
       } }, async (scripted, page) => {
    await scripted.login();
    await scripted.clearCalls();
    await page.click('#btnApplyCert');
    assert.deepEqual((await scripted.calls()).map((call) => call.method),
                     ['isDepCertAuto', 'crtNewCert', 'getFnStatus', 'getClientPfxFilePath']);
    assert.deepEqual(scripted.messages(), ['<59101>使用者不同意用戶約定條款']);
    assert.equal(await page.isEnabled('#btnApplyCert'), true, 'the status enables it again');
  }));
});

describe('import, backup, password change and deployment', () => {
  // [button, method, done text, whether the PFX path is shown again]
  const cases = [
    ['#btnImpCert', 'impUserCert', '憑證匯入完成', true],
    ['#btnExpCert', 'bakUserCert', '憑證匯出完成', true],
    ['#btnChgUsrPwd', 'changePfxPwd', '憑證檔密碼變更完成', false],
    ['#btnDepCert', 'deployCert', null, false],
  ];
  for (const [button, method, done, showsPath] of cases) {
    test(method, async () => {
      for (const failed of [false, true]) {
        const reply = failed ? "{'errCode':'54501','errMsg':'<54501>失敗了'}" : okReply();
        await withPage({ replies: { ...loggedInWithCerts, [method]: reply } },
                       async (scripted, page) => {
          await scripted.login();
          await scripted.clearCalls();
          await page.click(button);
          const calls = await scripted.calls();
          assert.deepEqual(calls.map((call) => call.method),
                           showsPath ? [method, 'getClientPfxFilePath'] : [method]);
          assert.deepEqual(calls[0].args, ['A123456789']);
          const expected = failed ? ['<54501>失敗了'] : done ? [done] : [];
          assert.deepEqual(scripted.messages(), expected);
        });
      }
    });
  }
});

describe('PFX path, file manager and customer web area', () => {
  test('the path shows only for an existing file, backslashes and all', async () => {
    for (const [reply, shown] of [
      [replyText({ errCode: '0', errMsg: '', pfxFilePath: 'C:\\Users\\陳\\a.pfx',
                   pfxFileExist: 'Y' }), 'C:\\Users\\陳\\a.pfx'],
      [okReply({ pfxFilePath: pfxPath, pfxFileExist: 'N' }), '\u00a0'],
    ]) {
      await withPage({ replies: { getClientPfxFilePath: reply } }, async (scripted, page) => {
        await scripted.login();
        assert.equal(await page.textContent('#tdPfxFilePath'), shown);
      });
    }
  });

  test('the file-manager button asks for the PFX file with an empty path',
       () => withPage({}, async (scripted, page) => {
    await page.click('#btnOpnFMgr');
    assert.deepEqual(await scripted.callsOf('openFileManager'),
                     [{ method: 'openFileManager', args: [''] }]);
  }));

  test('the customer web area opens in a window of its own', () => withPage({},
                                                                           async (scripted, page) => {
    // The address is not reachable from the tests; only where the window goes counts.
    await page.context().route('https://www.valo-securities.example/**',
                               (route) => route.fulfill({ body: 'customer area' }));
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('#btnTest')]);
    await popup.waitForLoadState();
    assert.equal(popup.url(), 'https://www.valo-securities.example/customer/');
    assert.equal(await popup.evaluate(() => window.name), 'usage');
    await popup.close();
  }));
});
