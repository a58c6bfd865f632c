// The main page. It holds presentation state only: every action goes to the program through
// window.external, and every value that comes back is put into the page as text, never as
// markup, so a certificate field or a message cannot add elements or run script.

// ---- Page state --------------------------------------------------------------------------

var usrLogin = false;
var userIdno = '';
var clientDepCertAbleFlg = false;
var currentUserFnStatus = '';
var currentUserPhoneNo = [];
var currentUserEmail = [];
var debugMode = false;
var timeOutLimit = 600;
var timeOutPrompt = 30;
var otpCountDownMax = 300;
var otpResendPause = 30;
var otpRetryMaxFailCount = 3;

// When the user last pressed a key or clicked (milliseconds).
var lastActivityTime = Date.now();
var idleCheckTimer = null;

// The operation whose button opened the OTP panel ('apply' or 'renew'); a correct code
// continues exactly that operation, whatever else the function status allows.
var otpOperation = '';
var otpCountDownTimer = null;
var otpCountDownTicks = 0;
var otpFailCount = 0;

var NBSP = '\u00a0';
// More than this many milliseconds without input: the next input keeps the session alive.
var KEEP_ALIVE_AFTER_MS = 300000;
var CUSTOMER_AREA_URL = 'https://www.valo-securities.example/customer/';
var FUNCTION_BUTTONS = ['btnApplyCert', 'btnRenewCert', 'btnDlCert', 'btnQrySvrCert',
                        'btnQryClntCert', 'btnImpCert', 'btnExpCert', 'btnChgUsrPwd',
                        'btnDepCert'];
// What a reply that cannot be read stands for: the program's own reply to a failed call.
var UNREADABLE_REPLY = "{'errCode':'1','errMsg':'<1>不明的錯誤'}";

// ---- The program's methods -----------------------------------------------------------------

function evalReply(rtnMsg) {
  var reply;
  try {
    reply = eval('(' + rtnMsg + ')');
  } catch (e) {
    reply = null;
  }
  if (reply === null || typeof reply !== 'object') reply = eval('(' + UNREADABLE_REPLY + ')');
  return reply;
}

function extDoTest(idno) { window.external.doTest(idno); }
function extIAmAlive() { window.external.iAmAlive(); }
function extGetClientPfxFilePath() { return evalReply(window.external.getClientPfxFilePath()); }
function extGetClientVersion() { return evalReply(window.external.getClientVersion()); }
function extDoLogin(idno, pwd) { return evalReply(window.external.doLogin(idno, pwd)); }
// Logging out always ends the program.
function extDoLogout(idno) {
  var result = window.external.doLogout(idno);
  extCloseApp();
  return result;
}
function extGetFnStatus(idno) { return evalReply(window.external.getFnStatus(idno)); }
function extCrtNewCert(idno) { return evalReply(window.external.crtNewCert(idno)); }
function extReplaceCert(idno) { return evalReply(window.external.replaceCert(idno)); }
function extDlCert(idno) { return evalReply(window.external.dlCert(idno)); }
function extQrySvrCertInfo(idno) { return evalReply(window.external.qrySvrCertInfo(idno)); }
function extQryClntCertInfo(idno) { return evalReply(window.external.qryClntCertInfo(idno)); }
function extQryIECertInfo(idno) { return evalReply(window.external.qryIECertInfo(idno)); }
function extImpUserCert(idno) { return evalReply(window.external.impUserCert(idno)); }
function extBakUserCert(idno) { return evalReply(window.external.bakUserCert(idno)); }
function extChangePfxPwd(idno) { return evalReply(window.external.changePfxPwd(idno)); }
function extDeployCert(idno) { return evalReply(window.external.deployCert(idno)); }
function extOpenFileManager() { window.external.openFileManager(''); }
function extCloseApp() { window.external.closeApp(); }
function extGetRandom() { return evalReply(window.external.getRandom()); }
function extIsDepCertAuto() { return evalReply(window.external.isDepCertAuto()); }
function extIsClientDepCertAble() { return evalReply(window.external.isClientDepCertAble()); }
function extSendOtp(otpType, opType) { return evalReply(window.external.sendOtp(otpType, opType)); }
function extValidateOtp(code) { return evalReply(window.external.validateOtp(code)); }

// ---- Helpers -------------------------------------------------------------------------------

function byId(id) { return document.getElementById(id); }

// Reply fields arrive as strings; a missing one reads as the empty text.
function textOf(value) { return value === undefined || value === null ? '' : String(value); }

// Removes the white space at the start, or, where there is none, at the end.
function trim(text) { return textOf(text).replace(/^\s+|\s+$/, ''); }

function splitList(text) {
  var list = [];
  var parts = textOf(text).split(',');
  for (var i = 0; i < parts.length; ++i) {
    if (parts[i] !== '') list.push(parts[i]);
  }
  return list;
}

function toCount(text) {
  var count = parseInt(textOf(text), 10);
  return isNaN(count) ? 0 : count;
}

function setEnabled(id, enabled) {
  var element = byId(id);
  if (element) element.disabled = !enabled;
}

// An element holding `text` as text (a non-breaking space for the empty text, so that the
// row keeps its height).
function textElement(tag, text, className) {
  var element = document.createElement(tag);
  element.textContent = text === '' ? NBSP : text;
  if (className) element.className = className;
  return element;
}

// Runs `next` once the page has been painted: what a script changed shows before the
// question or message that follows, which blocks painting while it is open.
function afterRepaint(next) {
  requestAnimationFrame(function () { setTimeout(next, 0); });
}

function plainTextCheckBox() { return document.getElementsByName('chkPwdInPlainText')[0]; }

// ---- Start -------------------------------------------------------------------------------

function initPage() {
  byId('btnGenIdno').style.display = debugMode ? '' : 'none';
  renderCertInfo(byId('tdSvrCertInfo'), '主機端憑證資訊', {}, true);
  renderCertInfo(byId('tdClntCertInfo'), '您電腦上的憑證資訊', {}, false);

  window.addEventListener('keydown', noteActivity, true);
  window.addEventListener('click', noteActivity, true);

  byId('btnGenIdno').onclick = onGenIdno;
  plainTextCheckBox().onclick = onPlainText;
  byId('pwd').onkeydown = function (event) {
    if (event.key === 'Enter') onLoginButton();
  };
  byId('btnLogin').onclick = onLoginButton;
  byId('btnApplyCert').onclick = onApplyCert;
  byId('btnRenewCert').onclick = onRenewCert;
  byId('btnQrySvrCert').onclick = showCertInfo;
  byId('btnImpCert').onclick = onImportCert;
  byId('btnExpCert').onclick = onBackupCert;
  byId('btnChgUsrPwd').onclick = onChangePfxPwd;
  byId('btnDepCert').onclick = deployCert;
  byId('btnTest').onclick = openCustomerArea;
  byId('btnOpnFMgr').onclick = extOpenFileManager;

  byId('imgOtpClose').onclick = onCancelOtp;
  byId('btnSendOtp').onclick = onSendOtp;
  byId('btnOtpValidate').onclick = onValidateOtp;
  byId('otpCode').onkeyup = keepOtpDigits;
  byId('otpCode').oninput = keepOtpDigits;

  var reply = extIsClientDepCertAble();
  clientDepCertAbleFlg = reply.errCode === '0' && reply.depCertAble === 'Y';
}

// A made-up identity number of the right form, for trying the page out.
function onGenIdno() {
  var letters = 'ABCDEFGHJKLMNPQRSTUVXYWZIO';  // in the order of their codes 10 to 35
  var pick = function (count) {
    var rnd = Number(extGetRandom().rnd) || 0;
    return Math.min(count - 1, Math.floor(rnd * count));
  };
  var letter = pick(letters.length);
  var digits = [pick(2) + 1];
  while (digits.length < 8) digits.push(pick(10));
  var code = letter + 10;
  var sum = Math.floor(code / 10) + (code % 10) * 9;
  for (var i = 0; i < 8; ++i) sum += digits[i] * (8 - i);
  digits.push((10 - (sum % 10)) % 10);
  byId('idno').value = letters.charAt(letter) + digits.join('');
}

function onPlainText() {
  byId('pwd').type = plainTextCheckBox().checked ? 'text' : 'password';
}

// ---- Log in and out ----------------------------------------------------------------------

function onLoginButton() {
  if (usrLogin) {
    logout();
  } else {
    login();
  }
}

function login() {
  var idField = byId('idno');
  var pwdField = byId('pwd');
  var idno = trim(idField.value);
  var pwd = trim(pwdField.value);
  if (idno === '') {
    alert('身分證字號空白');
    return;
  }
  if (pwd === '') {
    alert('登入密碼空白');
    return;
  }
  idno = idno.toUpperCase();
  idField.value = idno;
  var reply = extDoLogin(idno, pwd);
  if (reply.errCode !== '0') {
    alert(textOf(reply.errMsg) !== '' ? reply.errMsg : '登入失敗');
    return;
  }
  userIdno = idno;
  currentUserPhoneNo = splitList(reply.phone);
  currentUserEmail = splitList(reply.email);

  var plain = plainTextCheckBox();
  plain.checked = false;
  pwdField.type = 'password';
  plain.disabled = true;
  idField.disabled = true;
  pwdField.disabled = true;
  usrLogin = true;

  var status = setButtons();
  byId('btnLogin').value = '登出';
  if (status.certCount > 0) showCertInfo();
  afterRepaint(function () {
    offerGuidedStart(status.fnStatus);
    startIdleCheck();
  });
}

function logout() {
  if (trim(byId('idno').value) === '') {
    alert('登入帳號空白');
    return;
  }
  if (!confirm('您確定要執行登出並關閉應用程式??')) return;
  if (Number(extDoLogout(userIdno)) !== 0) alert('登出失敗');
}

// ---- Function buttons --------------------------------------------------------------------

// Enables the function buttons the user may use now; returns the function status and the
// two certificate counts.
function setButtons() {
  var status = {fnStatus: '', certCount: 0, effectCertCount: 0};
  for (var i = 0; i < FUNCTION_BUTTONS.length; ++i) setEnabled(FUNCTION_BUTTONS[i], false);
  if (!usrLogin) return status;

  var reply = extGetFnStatus(userIdno);
  if (reply.errCode !== '0') {
    alert(textOf(reply.errMsg));
  } else {
    var fnStatus = textOf(reply.fnStatus);
    var wantsOtp = fnStatus.charAt(0) === '1' || fnStatus.charAt(1) === '1';
    if (wantsOtp && currentUserPhoneNo.length === 0 && currentUserEmail.length === 0) {
      fnStatus = '00' + fnStatus.substring(2);
      alert('由於您未留存手機或Email資訊以進行憑證作業 OTP 驗證, \n' +
            '因此無法進行憑證申請或更新作業, 請與客服人員連繫。');
    }
    status.fnStatus = fnStatus;
    status.certCount = toCount(reply.certCount);
    status.effectCertCount = toCount(reply.effectCertCount);
  }
  currentUserFnStatus = status.fnStatus;

  var fn = status.fnStatus;
  setEnabled('btnApplyCert', fn.charAt(0) !== '0');
  setEnabled('btnRenewCert', fn.charAt(1) !== '0');
  setEnabled('btnDlCert', fn.length >= 5 && fn.charAt(4) !== '0');
  setEnabled('btnQrySvrCert', status.certCount > 0);
  setEnabled('btnQryClntCert', status.certCount > 0);
  setEnabled('btnImpCert', status.effectCertCount > 0);
  setEnabled('btnExpCert', status.effectCertCount > 0);
  setEnabled('btnDepCert', status.effectCertCount > 0);
  setEnabled('btnChgUsrPwd', true);
  showPfxFilePath();
  return status;
}

// After login: offers the one operation the function status suggests.
function offerGuidedStart(fnStatus) {
  var fn = trim(fnStatus);
  if (fn === '') return;
  var apply = fn.charAt(0);
  var renew = fn.charAt(1);
  if (apply === '1' || apply === '3') {
    if (confirm('直接開始憑證申請??')) onApplyCert();
  } else if (apply === '2') {
    if (confirm('您的憑證申請操作未完成, 繼續進行憑證申請??')) onApplyCert();
  } else if (renew === '1') {
    if (confirm('您的憑證即將到期, 直接進行憑證更新??')) onRenewCert();
  } else if (renew === '2') {
    if (confirm('您的憑證更新操作尚未完成, 繼續進行憑證更新??')) onRenewCert();
  }
}

function onApplyCert() {
  if (currentUserFnStatus.charAt(0) === '1') {
    openOtpPanel('apply');
  } else {
    applyCert();
  }
}

function onRenewCert() {
  if (currentUserFnStatus.charAt(1) === '1') {
    openOtpPanel('renew');
  } else {
    renewCert();
  }
}

function applyCert() { runIssueOperation('btnApplyCert', extCrtNewCert, '憑證申請完成'); }
function renewCert() { runIssueOperation('btnRenewCert', extReplaceCert, '憑證更新完成'); }

// Applies for or renews the certificate, then shows it and, when the program is set to,
// installs it in the browsers.
function runIssueOperation(buttonId, operation, doneText) {
  var autoDeploy = extIsDepCertAuto().autoDepCert === 'Y';
  setEnabled(buttonId, false);
  var reply = operation(trim(byId('idno').value));
  setButtons();
  if (reply.errCode !== '0') {
    alert(textOf(reply.errMsg));
    return;
  }
  alert(doneText);
  showCertInfo();
  if (autoDeploy && clientDepCertAbleFlg) deployCert();
}

// Runs an operation that only reports its outcome.
function runSimpleOperation(operation, doneText) {
  var reply = operation(userIdno);
  if (reply.errCode !== '0') {
    alert(textOf(reply.errMsg));
  } else {
    alert(doneText);
  }
}

function onImportCert() {
  runSimpleOperation(extImpUserCert, '憑證匯入完成');
  showPfxFilePath();
}

function onBackupCert() {
  runSimpleOperation(extBakUserCert, '憑證匯出完成');
  showPfxFilePath();
}

function onChangePfxPwd() { runSimpleOperation(extChangePfxPwd, '憑證檔密碼變更完成'); }

// The deployment page tells the outcome itself; only a failure to start is shown here.
function deployCert() {
  var reply = extDeployCert(userIdno);
  if (reply.errCode !== '0') alert(textOf(reply.errMsg));
}

function showPfxFilePath() {
  var reply = extGetClientPfxFilePath();
  var path = reply.pfxFileExist === 'Y' ? textOf(reply.pfxFilePath) : '';
  byId('tdPfxFilePath').textContent = path === '' ? NBSP : path;
}

function openCustomerArea() {
  window.open(CUSTOMER_AREA_URL, 'usage',
              'height=1024,width=768,toolbar=yes,menubar=yes,scrollbars=yes,resizable=yes,' +
                  'location=yes,status=yes');
}

// ---- Certificate information ---------------------------------------------------------------

function showCertInfo() {
  renderCertInfo(byId('tdSvrCertInfo'), '主機端憑證資訊', extQrySvrCertInfo(userIdno), true);
  renderCertInfo(byId('tdClntCertInfo'), '您電腦上的憑證資訊', extQryIECertInfo(userIdno), false);
}

// "YYYY/MM/DD hh:mm:ss" from the first 14 digits of `text`; the empty text when it has fewer.
function formatCertDate(text) {
  var digits = textOf(text).replace(/\D/g, '');
  if (digits.length < 14) return '';
  return digits.substring(0, 4) + '/' + digits.substring(4, 6) + '/' + digits.substring(6, 8) +
         ' ' + digits.substring(8, 10) + ':' + digits.substring(10, 12) + ':' +
         digits.substring(12, 14);
}

function certStateClass(state) {
  if (/^(0|10|12|13|50)$/.test(state)) return 'stateActive';
  if (state === '31') return 'stateRevoked';
  return '';
}

function renderCertInfo(cell, legend, info, fromGateway) {
  var fieldset = document.createElement('fieldset');
  fieldset.appendChild(textElement('legend', legend));
  if (textOf(info.serial) !== '') {
    var rows = [
      ['身分證號', textOf(info.certUserId), ''],
      ['CN', textOf(info.cn), ''],
      ['憑證序號', textOf(info.serial), ''],
      ['憑證效期(起)', formatCertDate(info.notBefore), ''],
      ['憑證效期(迄)', formatCertDate(info.notAfter), ''],
    ];
    if (fromGateway) {
      var state = textOf(info.state);
      rows.push(['憑證狀態', textOf(info.stateMessage) + '(' + state + ')', certStateClass(state)]);
      if (Object.prototype.hasOwnProperty.call(info, 'actFlg')) {
        rows.push(['憑證安裝', info.actFlg === 'Y' ? '已完成安裝' : '尚未安裝', '']);
      }
    }
    var table = document.createElement('table');
    table.className = 'certInfo';
    for (var i = 0; i < rows.length; ++i) {
      var row = table.insertRow(-1);
      row.appendChild(textElement('th', rows[i][0]));
      row.appendChild(textElement('td', rows[i][1], rows[i][2]));
    }
    fieldset.appendChild(table);
  }
  while (cell.firstChild) cell.removeChild(cell.firstChild);
  cell.appendChild(fieldset);
}

// ---- Inactivity --------------------------------------------------------------------------

function noteActivity() {
  var now = Date.now();
  if (now - lastActivityTime > KEEP_ALIVE_AFTER_MS) extIAmAlive();
  lastActivityTime = now;
  hideCountDownMask();
}

function startIdleCheck() {
  if (idleCheckTimer !== null) clearInterval(idleCheckTimer);
  idleCheckTimer = setInterval(checkIdle, 1000);
}

function checkIdle() {
  var remaining = Math.round(timeOutLimit - (Date.now() - lastActivityTime) / 1000);
  if (remaining <= 0) {
    clearInterval(idleCheckTimer);
    idleCheckTimer = null;
    extDoLogout(userIdno);
    return;
  }
  if (remaining <= timeOutPrompt) {
    showCountDownMask(remaining);
  } else {
    hideCountDownMask();
  }
}

function showCountDownMask(seconds) {
  var mask = byId('divCountDownMask');
  if (!mask) {
    mask = document.createElement('div');
    mask.id = 'divCountDownMask';
    mask.appendChild(document.createElement('span'));
    document.body.appendChild(mask);
  }
  mask.firstChild.textContent = '系統將在' + seconds + '秒後自動登出!!';
  mask.style.display = 'flex';
}

function hideCountDownMask() {
  var mask = byId('divCountDownMask');
  if (mask) mask.style.display = 'none';
}

// ---- OTP panel ---------------------------------------------------------------------------

// The OTP buttons are never disabled elements: their usability is the `readonly` property,
// shown by their style.
function setOtpButtonUsable(button, usable) {
  button.readonly = !usable;
  button.className = usable ? 'otpButton' : 'otpButton-disabled';
}

function maskPhoneNo(phone) {
  if (phone.length < 8) return phone;
  return phone.substring(0, 4) + '***' + phone.substring(7);
}

// The address's first three characters (one when it is that short) and its domain.
function maskEmail(email) {
  var at = email.indexOf('@');
  var name = at < 0 ? email : email.substring(0, at);
  var shown = name.length > 3 ? name.substring(0, 3) : name.substring(0, 1);
  return shown + '***' + (at < 0 ? '' : email.substring(at));
}

// Where the code goes: the first mobile number, or, for a user without one, the first
// e-mail address.
function otpDestination() {
  if (currentUserPhoneNo.length > 0 || currentUserEmail.length === 0) {
    return {label: '將發送OTP驗證碼到以下手機號碼：',
            to: currentUserPhoneNo.length > 0 ? maskPhoneNo(currentUserPhoneNo[0]) : '',
            send: '發送簡訊'};
  }
  return {label: '將發送OTP驗證碼到以下電子郵件信箱：', to: maskEmail(currentUserEmail[0]),
          send: '發送驗證碼'};
}

function otpOperationType() {
  if (otpOperation === 'apply') return '1';
  if (otpOperation === 'renew') return '2';
  return '';
}

function otpActionWord() {
  if (otpOperation === 'apply') return '憑證申請';
  if (otpOperation === 'renew') return '憑證更新';
  return '憑證作業';
}

function resetOtpControls() {
  var code = byId('otpCode');
  code.value = '';
  code.disabled = true;
  var send = byId('btnSendOtp');
  send.value = otpDestination().send;
  setOtpButtonUsable(send, true);
  setOtpButtonUsable(byId('btnOtpValidate'), false);
}

function openOtpPanel(operation) {
  stopOtpCountDown();
  otpOperation = operation;
  var destination = otpDestination();
  byId('pOtpTarget').textContent = destination.label;
  byId('tdCellPhoneNo').textContent = destination.to;
  resetOtpControls();
  otpFailCount = 0;
  byId('divOtpValidateDlg').style.display = 'block';
}

function closeOtpPanel() {
  stopOtpCountDown();
  byId('divOtpValidateDlg').style.display = 'none';
}

function stopOtpCountDown() {
  if (otpCountDownTimer !== null) clearInterval(otpCountDownTimer);
  otpCountDownTimer = null;
}

function onSendOtp() {
  var send = byId('btnSendOtp');
  if (send.readonly) return;
  setOtpButtonUsable(send, false);
  var reply = extSendOtp('1', otpOperationType());
  if (reply.errCode !== '0') {
    setOtpButtonUsable(send, true);
    alert('傳送 OTP 驗證碼失敗!!\n' + textOf(reply.errMsg) + '\n請稍後再重新嘗試進行' +
          otpActionWord() + '。');
    return;
  }
  alert('OTP 驗證碼已送出!!');
  var code = byId('otpCode');
  code.disabled = false;
  code.focus();
  setOtpButtonUsable(byId('btnOtpValidate'), true);
  stopOtpCountDown();
  otpCountDownTicks = 0;
  otpCountDownTimer = setInterval(otpCountDownTick, 1000);
}

function otpCountDownTick() {
  ++otpCountDownTicks;
  var remaining = Math.max(0, otpCountDownMax - otpCountDownTicks);
  var send = byId('btnSendOtp');
  send.value = '倒數 ' + (remaining >= 60 ? Math.floor(remaining / 60) + ' 分 ' : '') +
               (remaining % 60) + ' 秒';
  if (otpCountDownTicks > otpResendPause) setOtpButtonUsable(send, true);
  if (remaining > 0) return;
  closeOtpPanel();
  afterRepaint(function () {
    alert('驗證逾時, 請重新嘗試' + otpActionWord() + '!!');
    resetOtpControls();
  });
}

function keepOtpDigits() {
  var code = byId('otpCode');
  var digits = code.value.replace(/\D/g, '').substring(0, 6);
  if (digits !== code.value) code.value = digits;
}

function onValidateOtp() {
  if (byId('btnOtpValidate').readonly) return;
  var codeField = byId('otpCode');
  var code = codeField.value;
  if (code === '') {
    alert('OTP 驗證碼未輸入!!');
    return;
  }
  var reply = extValidateOtp(code);
  if (reply.errCode !== '0') {
    ++otpFailCount;
    codeField.value = '';
    var message = textOf(reply.errMsg);
    if (otpFailCount >= otpRetryMaxFailCount) {
      alert(message !== '' ? message
                           : 'OTP 驗證碼錯誤!!\n驗證碼輸入錯誤已超過' + otpRetryMaxFailCount +
                                 '次, 請重新進行' + otpActionWord() + '。');
      closeOtpPanel();
    } else {
      alert(message !== '' ? message
                           : 'OTP 驗證碼錯誤!!\n累計輸入錯誤' + otpFailCount +
                                 '次, 請重新輸入驗證碼。');
    }
    return;
  }
  var operation = otpOperation;
  closeOtpPanel();
  afterRepaint(function () {
    if (operation === 'apply') {
      alert('OTP 驗證碼正確, 接下來將為您繼續進行憑證申請作業');
      applyCert();
    } else if (operation === 'renew') {
      alert('OTP 驗證碼正確, 接下來將為您繼續進行憑證更新作業');
      renewCert();
    } else {
      alert('不合法的憑作業請求');
    }
  });
}

function onCancelOtp() {
  alert('您選擇了取消 OTP 驗證, 請重新進行' + otpActionWord() + '!!');
  closeOtpPanel();
}

window.addEventListener('load', initPage);
