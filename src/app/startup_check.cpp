#include "app/startup_check.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "app/self_update.h"
#include "core/result_codes.h"
#include "gateway/file_download.h"
#include "gateway/reply_document.h"

namespace valo {
const char kVersionCheckFailedText[] =
    "版本檢核失敗，請檢查您的網路連線狀態\n並在稍後再重新嘗試使用這個軟體";

namespace {

constexpr int kVersionPostFailed = 53701;
constexpr int kVersionReplyUnreadable = 53703;

constexpr char kOutdatedText[] = "您目前使用的用戶端軟體版本過舊, 將為您自動進行軟體更新";
constexpr char kDownloadFailedText[] = "檔案下載失敗, 請稍後再重新嘗試檔案更新";
constexpr char kSwapAnnouncementText[] = "接下來將為您更新及重新啟動用戶端軟體";
constexpr char kRetireFailedText[] = "移除舊檔失敗, 請手動重新下載用戶端軟體";
constexpr char kReplaceFailedText[] = "轉置新檔案失敗, 請手動重新下載用戶端軟體";
constexpr char kRestartFailedText[] = "新版本軟體已完成更新但重新啟動失敗。";
// Only a program of this machine replaces the running one; the user is told where to
// fetch the new version by hand.
constexpr char kNotInstallableText[] =
    "下載的新版本軟體無法在這台電腦上執行, 目前的版本維持不變。\n"
    "請由以下位址手動下載安裝新版本用戶端軟體:\n";
constexpr char kRolledBackText[] =
    "新版本軟體無法啟動, 已還原為原來的版本。\n請由以下位址手動下載安裝新版本用戶端軟體:\n";
// How long the downloaded program may take to say its version before it counts as one
// that cannot be started.
constexpr std::chrono::seconds kStartProbeLimit(5);

void close(const CloseProgram& closeProgram) {
  if (closeProgram) closeProgram();
}

bool isNonEmptyFile(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return !error && size > 0;
}

// Downloads the successor, swaps it in and starts it; every path ends by closing.
void updateClient(Context& context, const UpdateFiles& files, const CloseProgram& closeProgram) {
  platform::Ui& ui = context.platform.ui;
  ui.messageBox(kOutdatedText);
  ui.pauseForReader(std::chrono::milliseconds(1000));
  if (files.executable.empty()) {
    // Without the program's own path there is nothing to replace.
    ui.messageBox(kRetireFailedText);
    close(closeProgram);
    return;
  }

  std::error_code ignored;
  std::filesystem::remove(files.update, ignored);
  const int downloaded = downloadFile(ui, context.gateway.endpoint().pinnedCaPem,
                                      context.config.appDownloadUrl(), files.update);
  // An empty file is no program, whatever the server said about its length.
  if (downloaded != code::kSuccess || !isNonEmptyFile(files.update)) {
    std::filesystem::remove(files.update, ignored);
    ui.messageBox(kDownloadFailedText);
    close(closeProgram);
    context.platform.clock.sleepFor(std::chrono::milliseconds(2000));
    close(closeProgram);
    return;
  }

  // A download that this machine cannot run (a Windows installer, a page, another
  // architecture's program, one that does not start) never replaces the program.
  const std::string& url = context.config.appDownloadUrl();
  if (!isProgramForThisMachine(files.update, files.executable) || !makeExecutable(files.update) ||
      !context.platform.shell.runForFirstLine(files.update, {"--version"}, kStartProbeLimit)) {
    std::filesystem::remove(files.update, ignored);
    ui.messageBox(kNotInstallableText + url);
    close(closeProgram);
    return;
  }

  ui.messageBox(kSwapAnnouncementText);
  switch (swapInUpdate(files)) {
    case SwapResult::kRetireFailed:
      ui.messageBox(kRetireFailedText);
      close(closeProgram);
      return;
    case SwapResult::kReplaceFailed:
      ui.messageBox(kReplaceFailedText);
      close(closeProgram);
      return;
    case SwapResult::kSwapped:
      break;
  }
  if (!context.platform.shell.spawnDetached(files.executable, {})) {
    // The program that cannot be started gives its place back to the one that ran.
    ui.messageBox(rollBackUpdate(files) ? kRolledBackText + url : std::string(kRestartFailedText));
  }
  close(closeProgram);
}

// The files of an update of the running program; all empty when its path is unknown.
UpdateFiles updateFilesOf(Context& context) {
  const std::string executable = context.platform.shell.executablePath();
  return executable.empty() ? UpdateFiles{} : UpdateFiles::forExecutable(executable);
}

}  // namespace

int checkClientVersion(Context& context, std::string& message) {
  std::string reply;
  int result = code::kSuccess;
  if (context.gateway.postRsaEnvelope(context.gateway.actionUrl("checkVersion"),
                                      {{"version", kClientVersion}}, reply) != code::kSuccess) {
    result = kVersionPostFailed;
  } else {
    std::string rtnCode;
    std::string rtnMsg;
    if (checkReply(reply, rtnCode, rtnMsg) != 0) {
      result = kVersionReplyUnreadable;
    } else if (rtnCode != "0") {
      result = kClientVersionOutdated;
    }
  }
  message = formatErrorMessage(result);
  return result;
}

int checkBeforeStart(Context& context) {
  const UpdateFiles files = updateFilesOf(context);
  if (!files.retired.empty()) removeRetiredFile(files.retired, context.platform.clock);
  std::string message;
  return checkClientVersion(context, message);
}

void answerStartupCheck(Context& context, int versionCheck, const CloseProgram& closeProgram) {
  if (versionCheck == kClientVersionOutdated) {
    updateClient(context, updateFilesOf(context), closeProgram);
  } else if (versionCheck != code::kSuccess) {
    context.platform.ui.messageBox(kVersionCheckFailedText);
    close(closeProgram);
  }
}

int runStartupCheck(Context& context, const CloseProgram& closeProgram) {
  const int result = checkBeforeStart(context);
  answerStartupCheck(context, result, closeProgram);
  return result;
}

}  // namespace valo
