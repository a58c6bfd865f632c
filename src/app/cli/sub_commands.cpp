/*
 * Carries out one sub-command as the page would: SubCommandRunner::run logs in, reads the function
 * status, runs the chosen operation and always logs out at the end. Every gateway method goes
 * through call(), which turns the bridge's reply text into fields. Failures are turned into exit
 * statuses by fail(), which can fall back to codeOf. The runner keeps state between steps: id_,
 * phones_ and hasContact_ from the login, currentStatus_ from the last status read, and loggedIn_,
 * which decides the final logout.
 */
#include "app/cli/sub_commands.h"

#include <unistd.h>

#include <cstdlib>

#include "app/cli/exit_status.h"
#include "app/cli/terminal_text.h"
#include "core/result_codes.h"
#include "core/text_util.h"

namespace valo::cli {
namespace {

// The third wrong code ends the verification; fewer failures ask again.
constexpr int kOtpMaxFailures = 3;

int codeOf(const ReplyFields& reply) {
  const std::string text = fieldOf(reply, "errCode");
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The errCode must be a plain decimal number. An empty code or trailing text ("12a") gives
  // kUnknownError.
  if (text.empty() || *end != '\0') return code::kUnknownError;
  return static_cast<int>(value);
}

// Only the exact text "0" counts as success, so "00" or " 0" is a failure even though codeOf would
// read them as 0.
bool succeeded(const ReplyFields& reply) { return fieldOf(reply, "errCode") == "0"; }

// The page's trim: white space at the start when there is any, otherwise at the end.
std::string pageTrim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  // Only one side is trimmed. For example, "  a " gives "a " and "a  " gives "a".
  if (first > 0) return text.substr(first);
  return text.substr(0, text.find_last_not_of(" \t\r\n\f\v") + 1);
}

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> list;
  for (std::string& part : splitText(text, ",")) {
    if (!part.empty()) list.push_back(std::move(part));
  }
  return list;
}

int parseCount(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Leading digits are read and the rest ignored: "5x" gives 5, and text with no number gives 0.
  return end == text.c_str() ? 0 : static_cast<int>(value);
}

char positionOf(const std::string& status, size_t position) {
  // A position past the end reads as '\0', so a short or empty status behaves as an unset
  // position.
  return position < status.size() ? status[position] : '\0';
}

// How the page treats one position of the function status; only application and
// renewal ask for a one-time password or continue an operation.
std::string statusWord(const std::string& status, size_t position, bool isDownload) {
  const char c = positionOf(status, position);
  // For the download position, a missing character means not usable. For the other positions it
  // falls through to usable, and only '1' (OTP needed) and '2' (operation can continue) get their
  // own words.
  if (c == '0' || (isDownload && c == '\0')) return "不可使用";
  if (isDownload) return "可使用";
  if (c == '1') return "可使用 (需 OTP 驗證)";
  if (c == '2') return "操作未完成, 可繼續";
  return "可使用";
}

// "YYYY/MM/DD hh:mm:ss" from the first 14 digits, or "" with fewer.
std::string formatCertDate(const std::string& text) {
  std::string digits;
  for (char c : text) {
    // Non-digits such as separators are dropped before counting, and any digits beyond the
    // fourteenth are ignored.
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.size() < 14) return "";
  return digits.substr(0, 4) + "/" + digits.substr(4, 2) + "/" + digits.substr(6, 2) + " " +
         digits.substr(8, 2) + ":" + digits.substr(10, 2) + ":" + digits.substr(12, 2);
}

void renderCertInfo(std::ostream& out, const std::string& legend, const ReplyFields& info,
                    bool fromGateway) {
  out << "[" << legend << "]\n";
  // Without a serial number only the legend line is printed.
  if (fieldOf(info, "serial").empty()) return;
  std::vector<std::pair<std::string, std::string>> rows = {
      {"身分證號", fieldOf(info, "certUserId")},
      {"CN", fieldOf(info, "cn")},
      {"憑證序號", fieldOf(info, "serial")},
      {"憑證效期(起)", formatCertDate(fieldOf(info, "notBefore"))},
      {"憑證效期(迄)", formatCertDate(fieldOf(info, "notAfter"))},
  };
  if (fromGateway) {
    rows.push_back(
        {"憑證狀態", fieldOf(info, "stateMessage") + "(" + fieldOf(info, "state") + ")"});
    // The installation row appears only when the reply has an actFlg field; any value other than
    // "Y" reads as not installed.
    if (info.count("actFlg") != 0) {
      rows.push_back({"憑證安裝", fieldOf(info, "actFlg") == "Y" ? "已完成安裝" : "尚未安裝"});
    }
  }
  // The values come from a certificate or the gateway.
  for (const auto& [caption, value] : rows) {
    out << "  " << caption << ": " << terminalSafe(value) << '\n';
  }
}

// The first phone number as the OTP panel shows it.
std::string maskedPhone(const std::string& phone) {
  if (phone.size() < 8) return phone;
  // For example, "0900123456" shows as "0900***456", replacing characters 4 to 6.
  return phone.substr(0, 4) + "***" + phone.substr(7);
}

// What the OTP code field keeps of a typed text: its digits, at most six.
std::string otpDigits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    // For example, "12-34 56 78" keeps "123456"; digits after the sixth are dropped.
    if (c >= '0' && c <= '9' && digits.size() < 6) digits += c;
  }
  return digits;
}

}  // namespace

SubCommandRunner::SubCommandRunner(Context& context, TerminalUi& ui, SubCommandOptions options,
                                   std::string password, OtpReader readOtp, std::ostream& out,
                                   std::ostream& err)
    : context_(context),
      ui_(ui),
      options_(std::move(options)),
      password_(std::move(password)),
      readOtp_(std::move(readOtp)),
      out_(out),
      err_(err),
      bridge_(context, [] {}) {}

SubCommandRunner::~SubCommandRunner() {
  // The password lives no longer than the command.
  password_.assign(password_.size(), '\0');
}

ReplyFields SubCommandRunner::call(const char* method, const std::vector<std::string>& arguments) {
  const std::optional<BridgeReply> reply = bridge_.call(method, arguments);
  // The progress line is ended after every call, so whatever is printed next starts on its own
  // line.
  ui_.endProgressLine();
  std::optional<ReplyFields> fields;
  if (reply && reply->kind == BridgeReturn::kText) fields = parseReplyFields(reply->text);
  // A missing reply or a non-text reply becomes a kUnknownError reply, so callers can always read
  // errCode and errMsg.
  if (!fields) {
    // Never expected: every text method answers a reply literal.
    fields = ReplyFields{{"errCode", std::to_string(code::kUnknownError)},
                         {"errMsg", formatErrorMessage(code::kUnknownError)}};
  }
  return *fields;
}

int SubCommandRunner::fail(const ReplyFields& reply, const std::string& fallback) {
  // A refusal by the UI takes precedence over the gateway's code.
  if (const std::optional<std::string>& refusal = ui_.refusal()) {
    // Not a cancellation: what the command line answered cannot be used, and why.
    ui_.endProgressLine();
    err_ << "valo-cli: the answer given on the command line was refused: " << *refusal << '\n'
         << std::flush;
    return kExitFailed;
  }
  const int failure = codeOf(reply);
  std::string message = fieldOf(reply, "errMsg");
  // The message is chosen in order: the reply's errMsg, then the caller's fallback, then the
  // standard text for the code.
  if (message.empty()) message = !fallback.empty() ? fallback : formatErrorMessage(failure);
  ui_.endProgressLine();
  err_ << terminalSafe(message, true) << '\n' << std::flush;
  const int status = exitStatusForCode(failure);
  // A failure never exits 0: a code that maps to kExitRan becomes kExitFailed.
  return status == kExitRan ? kExitFailed : status;
}

int SubCommandRunner::run() {
  int status = logIn();
  // Any status other than kExitRan means the login did not happen, so there is nothing to log out.
  if (status != kExitRan) return status;
  // The status is read for every sub-command; it also sets currentStatus_, which issue() reads.
  const FnStatus fnStatus = refreshStatus();
  switch (options_.command) {
    case SubCommand::kLogin:
      showStatus(fnStatus);
      if (fnStatus.certCount > 0) showCertInfo();
      break;
    case SubCommand::kStatus:
      showStatus(fnStatus);
      break;
    case SubCommand::kApply:
      status = issue(0);
      break;
    case SubCommand::kRenew:
      status = issue(1);
      break;
    case SubCommand::kDownload:
      status = runOperation("dlCert", "憑證下載完成");
      // The certificate information is shown only after a successful download.
      if (status == kExitRan) showCertInfo();
      break;
    case SubCommand::kInfo:
      showCertInfo();
      break;
    case SubCommand::kImport:
      status = runOperation("impUserCert", "憑證匯入完成");
      break;
    case SubCommand::kBackup:
      status = runOperation("bakUserCert", "憑證匯出完成");
      break;
    case SubCommand::kPasswd:
      status = runOperation("changePfxPwd", "憑證檔密碼變更完成");
      break;
    case SubCommand::kDeploy:
      status = deploy();
      break;
    case SubCommand::kLogout:
      status = logOutAsked();
      break;
  }
  // logOutAsked clears loggedIn_ after its own logout, so the session is never ended twice. This
  // logout's reply is ignored and does not change the status.
  if (loggedIn_) {
    // One process per login: the session ends with the command, whatever happened.
    bridge_.call("doLogout", {id_});
    loggedIn_ = false;
  }
  out_ << std::flush;
  return status;
}

int SubCommandRunner::logIn() {
  id_ = pageTrim(options_.id);
  // A trimmed copy is sent to the gateway; password_ itself is left as read, so the destructor
  // overwrites all of it.
  const std::string password = pageTrim(password_);
  if (id_.empty()) {
    err_ << "身分證字號空白\n";
    return kExitUsage;
  }
  if (password.empty()) {
    err_ << "登入密碼空白\n";
    return kExitUsage;
  }
  // Upper-casing comes after the blank check and only touches ASCII letters.
  id_ = upperAscii(id_);
  const ReplyFields reply = call("doLogin", {id_, password});
  if (!succeeded(reply)) return fail(reply, "登入失敗");
  loggedIn_ = true;
  phones_ = splitList(fieldOf(reply, "phone"));
  // hasContact_ counts a phone or an email; refreshStatus uses it to block the operations that
  // need OTP.
  hasContact_ = !phones_.empty() || !splitList(fieldOf(reply, "email")).empty();
  return kExitRan;
}

SubCommandRunner::FnStatus SubCommandRunner::refreshStatus() {
  FnStatus status;
  const ReplyFields reply = call("getFnStatus", {id_});
  if (!succeeded(reply)) {
    // On failure the text stays empty, so every position reads as '\0' and the counts stay 0.
    err_ << fieldOf(reply, "errMsg") << '\n';
  } else {
    status.text = fieldOf(reply, "fnStatus");
  }
  if (!hasContact_ && (positionOf(status.text, 0) == '1' || positionOf(status.text, 1) == '1')) {
    // Without a contact, both the application and renewal positions become '0'. For example,
    // "12100" becomes "00100", so a '2' next to a '1' is cleared too.
    status.text.replace(0, 2, "00");
    err_ << "由於您未留存手機或Email資訊以進行憑證作業 OTP 驗證, \n"
            "因此無法進行憑證申請或更新作業, 請與客服人員連繫。\n";
  }
  if (succeeded(reply)) {
    status.certCount = parseCount(fieldOf(reply, "certCount"));
    status.effectCertCount = parseCount(fieldOf(reply, "effectCertCount"));
  }
  // issue() reads this copy, and it is updated again after the operation.
  currentStatus_ = status.text;
  return status;
}

void SubCommandRunner::showStatus(const FnStatus& status) {
  out_ << "功能狀態: " << status.text << '\n'
       << "憑證申請: " << statusWord(status.text, 0, false) << '\n'
       << "憑證展期: " << statusWord(status.text, 1, false) << '\n'
       << "憑證下載: " << statusWord(status.text, 4, true) << '\n'
       << "憑證數: " << status.certCount << '\n'
       << "有效憑證數: " << status.effectCertCount << '\n';
}

void SubCommandRunner::showCertInfo() {
  renderCertInfo(out_, "主機端憑證資訊", call("qrySvrCertInfo", {id_}), true);
  renderCertInfo(out_, "您電腦上的憑證資訊", call("qryIECertInfo", {id_}), false);
}

void SubCommandRunner::showPfxPath() {
  // The file the operation's last dialog named is the one it wrote or read; an operation
  // on the certificate store alone shows none.
  const std::string& path = ui_.lastDialogPath();
  // The path is printed only when the file exists.
  if (!path.empty() && ::access(path.c_str(), F_OK) == 0) {
    out_ << "憑證檔儲存位置: " << path << '\n';
  }
}

int SubCommandRunner::issue(size_t position) {
  // Only '1' asks for a one-time password; '2' (an unfinished operation) goes straight on.
  if (positionOf(currentStatus_, position) == '1') {
    if (std::optional<int> stopped = verifyOtp(currentStatus_, position)) return *stopped;
  }
  // Both flags must be "Y". They are read before the operation, and the second is asked only when
  // the first is "Y".
  const bool autoDeploy = fieldOf(call("isDepCertAuto", {}), "autoDepCert") == "Y" &&
                          fieldOf(call("isClientDepCertAble", {}), "depCertAble") == "Y";
  const bool apply = position == 0;
  const ReplyFields reply = call(apply ? "crtNewCert" : "replaceCert", {id_});
  // The status is refreshed whether or not the operation succeeded, before any failure is
  // reported.
  refreshStatus();
  if (!succeeded(reply)) return fail(reply);
  out_ << (apply ? "憑證申請完成" : "憑證更新完成") << '\n';
  showPfxPath();
  showCertInfo();
  // The certificate is in place whatever the browsers' installation gives; its failure
  // is shown, and `deploy` repeats it.
  if (autoDeploy) deploy();
  return kExitRan;
}

int SubCommandRunner::deploy() {
  out_ << std::flush;
  if (options_.noBrowserDb) {
    // Loaded first: a value set into the empty store would stand in for the whole load.
    context_.config.get("depCert.browserDb");
    context_.config.set("depCert.browserDb", "N");
  }
  const ReplyFields reply = call("deployCert", {id_});
  // On success the deployment's notice has said, per browser, what was done.
  if (!succeeded(reply)) return fail(reply);
  return kExitRan;
}

std::optional<int> SubCommandRunner::verifyOtp(const std::string& status, size_t position) {
  // The wording follows the status rather than `position`: a '1' at position 0 wins over one at
  // position 1.
  const std::string action = positionOf(status, 0) == '1'   ? "憑證申請"
                             : positionOf(status, 1) == '1' ? "憑證更新"
                                                            : "憑證作業";
  out_ << "OTP 驗證\n將發送OTP驗證碼到以下手機號碼："
       << (phones_.empty() ? "" : maskedPhone(phones_[0])) << '\n';
  // For sendOtp, "1" stands for application and "2" for renewal.
  const std::string opType = positionOf(status, 0) == '1'   ? "1"
                             : positionOf(status, 1) == '1' ? "2"
                                                            : "";
  const ReplyFields sent = call("sendOtp", {"1", opType});
  if (!succeeded(sent)) {
    err_ << "傳送 OTP 驗證碼失敗!!\n"
         << fieldOf(sent, "errMsg") << "\n請稍後再重新嘗試進行" << action << "。\n";
    return exitStatusForCode(codeOf(sent));
  }
  out_ << "OTP 驗證碼已送出!!\n" << std::flush;
  int failures = 0;
  while (true) {
    std::string failure;
    const std::optional<std::string> typed = readOtp_ ? readOtp_(failure) : std::nullopt;
    // A failure text marks an OTP source named on the command line that failed, as opposed to
    // input that ended.
    if (!typed && !failure.empty()) {
      // The user cancelled nothing: the source the command line named failed.
      err_ << "valo-cli: " << failure << '\n';
      return kExitFailed;
    }
    const std::string code = typed ? otpDigits(*typed) : "";
    // The verification is cancelled when the input ended, or when a file or command gave no
    // digits. Only an interactive prompt asks again after an empty answer.
    if (!typed || (code.empty() && !otpInteractive())) {
      if (typed) out_ << "OTP 驗證碼未輸入!!\n";
      err_ << "您選擇了取消 OTP 驗證, 請重新進行" << action << "!!\n";
      return kExitCancelled;
    }
    if (code.empty()) {
      out_ << "OTP 驗證碼未輸入!!\n";
      continue;
    }
    const ReplyFields verified = call("validateOtp", {code});
    if (succeeded(verified)) break;
    // Only codes the gateway rejected count as failures; empty entries do not.
    ++failures;
    std::string message = fieldOf(verified, "errMsg");
    if (failures >= kOtpMaxFailures) {
      if (message.empty()) {
        message = "OTP 驗證碼錯誤!!\n驗證碼輸入錯誤已超過" + std::to_string(kOtpMaxFailures) +
                  "次, 請重新進行" + action + "。";
      }
      err_ << message << '\n';
      const int refused = exitStatusForCode(codeOf(verified));
      // The third failure never exits 0: a code that maps to kExitRan becomes kExitRefused.
      return refused == kExitRan ? kExitRefused : refused;
    }
    if (message.empty()) {
      message =
          "OTP 驗證碼錯誤!!\n累計輸入錯誤" + std::to_string(failures) + "次, 請重新輸入驗證碼。";
    }
    out_ << message << '\n';
  }
  // The operation the user asked for goes on, whatever else the status allows.
  out_ << (position == 0 ? "OTP 驗證碼正確, 接下來將為您繼續進行憑證申請作業"
                         : "OTP 驗證碼正確, 接下來將為您繼續進行憑證更新作業")
       << '\n';
  return std::nullopt;
}

bool SubCommandRunner::otpInteractive() const {
  // Interactive means neither --otp-from nor --otp-command was given, so the reader prompts on
  // standard input.
  return options_.otpFrom.empty() && options_.otpCommand.empty();
}

int SubCommandRunner::runOperation(const char* method, const char* doneText) {
  const ReplyFields reply = call(method, {id_});
  if (!succeeded(reply)) return fail(reply);
  out_ << doneText << '\n';
  showPfxPath();
  return kExitRan;
}

int SubCommandRunner::logOutAsked() {
  if (ui_.messageBox("您確定要執行登出並關閉應用程式??", platform::MessageButtons::kOkCancel,
                     std::string()) != platform::MessageResult::kOk) {
    // loggedIn_ stays true here, so run() still ends the session.
    return kExitCancelled;
  }
  const std::optional<BridgeReply> reply = bridge_.call("doLogout", {id_});
  // This is cleared even when the logout failed, so run() does not try again.
  loggedIn_ = false;
  if (!reply || reply->number != 0) {
    err_ << "登出失敗\n";
    // Any answer other than 0 is a failure: unreachable codes give kExitUnreachable (4), and all
    // others, including no reply at all, give kExitRefused (5).
    return reply && isUnreachableCode(reply->number) ? kExitUnreachable : kExitRefused;
  }
  return kExitRan;
}

}  // namespace valo::cli
