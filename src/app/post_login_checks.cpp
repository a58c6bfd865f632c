#include "app/post_login_checks.h"

#include <time.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "app/security_component.h"
#include "core/file_util.h"
#include "core/result_codes.h"
#include "gateway/file_download.h"
#include "platform/temp_files.h"
#include "session/registry_settings.h"

namespace valo {
namespace {

constexpr char kQuestionCaption[] = "安控元件安裝提示";
constexpr char kQuestionText[] =
    "您尚未安裝安控元件或目前使用的版本需要更新。\n\n開始下載安控元件安裝檔並進行安控元件安裝??";
constexpr char kDownloadFailedText[] = "安控元件安裝檔下載失敗，請稍後再重新嘗試下載及安裝";
constexpr char kDownloadDoneText[] = "安控元件安裝檔下載完成，現在將開始為您啟動安控元件安裝程序";
// Without a desktop to hand the package to, the user installs it.
constexpr char kSavedText[] = "安控元件安裝檔下載完成, 已儲存於:\n  ";
constexpr char kInstallCommandText[] = "\n請以下列指令安裝安控元件:\n  sudo apt install ";
constexpr char kPackageExtension[] = ".deb";

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string localTimeStamp(std::chrono::system_clock::time_point now) {
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The time zone may have changed since the last conversion.
  tzset();
  struct tm local {};
  char text[32] = "";
  if (localtime_r(&seconds, &local) != nullptr) {
    strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  }
  return text;
}

// Removes the packages downloaded earlier: one that was installed is no longer needed,
// and a new download replaces one that was not.
void removeEarlierDownloads(Context& context) {
  const std::string folder =
      context.platform.environment.stateRoot() + kPathSeparator + "downloads";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code ignored;
    std::filesystem::remove(entry.path(), ignored);
  }
}

void installSecurityComponent(Context& context) {
  platform::Ui& ui = context.platform.ui;
  removeEarlierDownloads(context);
  const std::string installer = securityComponentInstallerPath(context);
  if (installer.empty() ||
      downloadFile(ui, context.gateway.endpoint().pinnedCaPem,
                   context.config.componentDownloadUrl(), installer) != code::kSuccess) {
    ui.messageBox(kDownloadFailedText);
    return;
  }
  if (!ui.opensFilesOnDesktop()) {
    ui.messageBox(kSavedText + installer + kInstallCommandText + installer);
    return;
  }
  ui.messageBox(kDownloadDoneText);
  // The desktop's package installer takes it from here.
  context.platform.shell.openWithDesktop(installer);
}

}  // namespace

bool isInstallablePackageUrl(const std::string& url) {
  // The address's path, without its query or fragment.
  const std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t length = sizeof kPackageExtension - 1;
  return path.size() > length &&
         lowerAscii(path.substr(path.size() - length)) == kPackageExtension &&
         path[path.size() - length - 1] != '/';
}

std::string securityComponentInstallerPath(Context& context) {
  const std::string folder =
      platform::privateDownloadFolder(context.platform.environment.stateRoot());
  if (folder.empty()) return std::string();
  return folder + kPathSeparator + localTimeStamp(context.platform.clock.now()) + kPackageExtension;
}

void runPostLoginChecks(Context& context) {
  // Neither step may undo the login that came before it, and the settings are applied
  // whatever happened to the component.
  try {
    if (isSecurityComponentCurrent(context)) {
      removeEarlierDownloads(context);
    } else if (isInstallablePackageUrl(context.config.componentDownloadUrl()) &&
               context.platform.ui.askToInstall(kQuestionText, kQuestionCaption)) {
      // Only a package this platform installs is offered: a Windows installer could never
      // make the component current here, and the question would come at every login.
      installSecurityComponent(context);
    }
  } catch (...) {
  }
  try {
    applyRegistrySettings(context);
  } catch (...) {
  }
}

}  // namespace valo
