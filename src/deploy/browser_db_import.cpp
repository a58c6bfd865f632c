/*
 * Imports a user's certificate and key into each NSS database of the chosen browsers. It keeps a
 * per-user record of which fingerprints this program placed in which folders.
 * importIntoBrowserDatabases reads that record and passes each folder's own fingerprints to
 * importIntoNssDatabase. It asks for a primary password through NssPasswordDialog and rewrites the
 * record only after some import succeeds. The other functions decide whether the import is on and
 * which browsers it covers, and turn the results into the lines of the closing summary.
 */
#include "deploy/browser_db_import.h"

#include <map>
#include <set>
#include <sstream>

#include "core/file_util.h"
#include "core/text_util.h"
#include "deploy/registry_text.h"

namespace valo {
namespace {

constexpr char kRecordFile[] = "/browser-certs";

// What this program put into which database: fingerprint -> folders.
using ImportRecord = std::map<std::string, std::set<std::string>>;

// Lines "<fingerprint> <folder>"; a line that is not of that form is skipped.
ImportRecord readRecord(const std::string& path) {
  ImportRecord record;
  // A missing or unreadable file reads as empty text, which gives an empty record.
  std::istringstream lines(readFileBytes(path).value_or(""));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    // The fingerprint and the folder must both be non-empty; only the first space splits the line,
    // so a folder may contain spaces.
    if (space == std::string::npos || space == 0 || space + 1 >= line.size()) continue;
    // The set absorbs repeated lines.
    record[line.substr(0, space)].insert(line.substr(space + 1));
  }
  return record;
}

void writeRecord(const std::string& path, const ImportRecord& record) {
  std::string text;
  for (const auto& [print, folders] : record) {
    for (const std::string& folder : folders) {
      // A folder name with a line break could not be read back; it is not kept.
      if (folder.find('\n') == std::string::npos) text += print + " " + folder + "\n";
    }
  }
  // The whole record is rewritten each time, atomically and readable by its owner only (0600).
  createParentFolders(path);
  writeFileAtomically(path, text, 0600);
}

std::set<std::string> ownIn(const ImportRecord& record, const std::string& folder) {
  std::set<std::string> prints;
  for (const auto& [print, folders] : record) {
    if (folders.count(folder) != 0) prints.insert(print);
  }
  return prints;
}

std::string statusText(const BrowserDbResult& result) {
  // Profiles that never started are not imported into, so their outcome is not consulted.
  if (!result.database.started) return "略過: 設定檔尚未啟動過";
  const NssImportOutcome& outcome = result.outcome;
  switch (outcome.status) {
    case NssImportStatus::kImported:
      return "已匯入憑證與私密金鑰";
    case NssImportStatus::kAlreadyThere:
      return "憑證已在其中";
    case NssImportStatus::kWrongPassword:
      return "略過: 主密碼錯誤";
    case NssImportStatus::kNoPassword:
      return "略過: 未輸入主密碼";
    case NssImportStatus::kUnusable:
      return "略過: 資料庫無法開啟 (損壞, 鎖定或唯讀; " + outcome.detail + ")";
    case NssImportStatus::kFailed:
      return "略過: 匯入失敗 (" + outcome.detail + ")";
  }
  // Reached only for a status value outside the listed cases.
  return "";
}

}  // namespace

NssPasswordDialog::NssPasswordDialog(const BrowserDatabase& database)
    : heading_("請輸入 " + database.label + " 憑證資料庫的主密碼 (" + database.folder + "):") {}

std::vector<platform::DialogField> NssPasswordDialog::fields() {
  // The field writes into the public password member, which the password source below reads once
  // the dialog returns.
  return {{platform::DialogField::Kind::kPassword, kFieldKey, kLabel, &password}};
}

platform::DialogChooser NssPasswordDialog::chooser() const {
  // No chooser: the password field is the dialog's only input.
  return {platform::DialogChooser::Kind::kNone, "", "", "", ""};
}

bool isBrowserDbImportOn(Context& context) {
  // A configuration value of "N" turns the import off without consulting the registry.
  if (context.config.get("depCert.browserDb") == "N") return false;
  return readRegistryText(context.platform.registry, platform::RegistryRoot::kCurrentUser,
                          "Software\\NOSK\\VALO", "BrowserDb") != "N";
}

std::vector<std::string> databaseBrowsers(const std::vector<BrowserEntry>& chosen,
                                          bool anyDiscovered, const std::string& selection) {
  std::vector<std::string> names;
  for (const BrowserEntry& browser : chosen) names.push_back(browser.name);
  // Once any browser is chosen or discovered, the selection is not used. Example: with nothing
  // discovered, "Chrome,FireFox" gives {"FireFox"} and "Chrome" gives an empty list.
  if (!names.empty() || anyDiscovered) return names;
  for (const std::string& item : splitText(selection, ",")) {
    if (item == "ALL" || item == "FireFox") return {"FireFox"};
  }
  return names;
}

std::vector<BrowserDbResult> importIntoBrowserDatabases(Context& context,
                                                        const std::vector<std::string>& names,
                                                        const NssIdentity& identity) {
  const std::string home = context.platform.environment.get("HOME");
  const std::string recordPath = context.platform.environment.stateRoot() + kRecordFile;
  // The record is read once, before any database is touched, and written back at most once at the
  // end.
  ImportRecord record = readRecord(recordPath);
  const std::string newPrint = certFingerprint(identity.certificateDer);

  std::vector<BrowserDbResult> results;
  bool recordChanged = false;
  for (const BrowserDatabase& database : databasesOfBrowsers(names, home)) {
    BrowserDbResult result{database, {}};
    if (database.started) {
      // Captures by reference; it is used only inside the importIntoNssDatabase call below. A
      // cancelled dialog yields nullopt instead of an empty password.
      const NssPasswordSource askPassword = [&context, &database]() -> std::optional<std::string> {
        NssPasswordDialog dialog(database);
        if (!context.platform.ui.runDialog(dialog)) return std::nullopt;
        return dialog.password;
      };
      result.outcome = importIntoNssDatabase(database.folder, database.create, identity,
                                             ownIn(record, database.folder), askPassword);
      const NssImportStatus status = result.outcome.status;
      if (status == NssImportStatus::kImported || status == NssImportStatus::kAlreadyThere) {
        for (const std::string& removed : result.outcome.removed) {
          // A removed fingerprint loses this folder, and a fingerprint left with no folders is
          // erased so the file keeps no empty entries.
          record[removed].erase(database.folder);
          if (record[removed].empty()) record.erase(removed);
        }
        // A certificate already there counts as this program's only when it put it there.
        if (status == NssImportStatus::kImported) record[newPrint].insert(database.folder);
        // Failed or skipped imports leave the record untouched and on their own cause no rewrite.
        recordChanged = true;
      }
    }
    results.push_back(std::move(result));
  }
  if (recordChanged) writeRecord(recordPath, record);
  return results;
}

bool hasDeployableBrowserOrDatabase(Context& context, BrowserDiscovery& discovery) {
  if (hasDeployableBrowser(discovery)) return true;
  // The database check runs only when discovery found no browser.
  return isBrowserDbImportOn(context) &&
         hasBrowserDatabase(context.platform.environment.get("HOME"));
}

std::string browserDbResultLine(const BrowserDbResult& result) {
  std::string line = result.database.label + ": " + statusText(result);
  if (!result.outcome.removed.empty()) {
    line += ", 已移除先前的憑證 " + std::to_string(result.outcome.removed.size()) + " 張";
  }
  return line + " (" + result.database.folder + ")";
}

std::string deploymentSummary(const std::vector<BrowserEntry>& opened, bool importOn,
                              const std::vector<BrowserDbResult>& results) {
  std::string text = "瀏覽器憑證安裝結果\n";
  if (opened.empty()) {
    text += "未開啟瀏覽器\n";
  } else {
    text += "已開啟憑證安裝網頁的瀏覽器: " + joinBrowserNames(opened) + "\n";
  }
  if (!importOn) {
    text += "瀏覽器憑證資料庫: 未匯入 (已關閉)";
  } else if (results.empty()) {
    text += "瀏覽器憑證資料庫: 沒有可匯入的資料庫";
  } else {
    for (size_t i = 0; i < results.size(); ++i) {
      // Lines are separated by newlines, with none after the last.
      if (i > 0) text += "\n";
      text += "瀏覽器憑證資料庫 " + browserDbResultLine(results[i]);
    }
  }
  return text;
}

std::string browserCertNickname(const std::string& commonName) { return commonName + " (VALO)"; }

}  // namespace valo
