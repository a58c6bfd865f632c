/*
 * Builds the scenario from the demo defaults, a top-level merge and ${name} expansion in strings,
 * and gives SimState its user lookups and state file. Lookups search scenario.users by id or cn;
 * save writes the users and the CA chain through a temporary file, and restore reads them back.
 * None of these lock the mutex themselves.
 */
#include "sim_state.h"

#include <cstdio>
#include <fstream>

namespace valo::sim {

Json defaultScenario() {
  return Json::parse(R"json({
  "acceptedVersions": ["1.3"],
  "users": [
    {"id": "A123456789", "password": "demo1234", "phone": "0912345678",
     "email": "demo@example.com", "cn": "A123456789-00-00", "fnStatus": "30001",
     "certCount": 0, "effectCertCount": 0}
  ],
  "sessions": [],
  "sysConfig": {
    "app.dlUrl": "${httpBase}/download/app",
    "noskCpnt.dlUrl": "${httpBase}/download/noskCpnt.deb",
    "component.activeX.classId32": "6E1E5D12-0C3B-4B8E-9C39-7D2B5F0A9E01",
    "component.activeX.version32": "1.0.0.1",
    "default.pfxFilePath": "#userHome#\\NOSK",
    "default.pfxFileName": "#cn#.pfx",
    "pfx.pwd.prompt": "密碼長度須為 8 至 16 個字元, 並包含英文字母及數字",
    "pfx.pwd.minLen": "8",
    "pfx.pwd.maxLen": "16",
    "pfx.pwd.digit": "1",
    "pfx.pwd.UCAlph": "0",
    "pfx.pwd.LCAlph": "1",
    "pfx.pwd.punctuation": "0",
    "cert.expType": "pfx,ieCertStore",
    "cert.readOrder": "pfx,ieCertStore",
    "depCert.autoDeploy": "N",
    "depCert.mode": "1",
    "depCert.targetUrl": "${httpBase}/trade/",
    "depCert.templateUrl": "${httpsBase}/template",
    "depCert.selectedBrowser": "",
    "version": "1.3"
  },
  "faults": {},
  "echo": {},
  "downloads": {
    "app": {"file": "${demoUpdateProgram}"},
    "noskCpnt.deb": {"size": 4096}
  },
  "template": {"file": "${demoDir}/deploy-template.html"},
  "registrySettings": [
    {"regPath": "Software\\NOSK\\VALO\\Options", "regName": "KeepAliveMinutes",
     "regValue": "5", "regValueType": "DW"}
  ]
})json");
}

// The merge is per top-level key, not deep: sysConfig {"version": "1.4"} replaces the whole
// default sysConfig. Existing keys keep their position, and new ones are appended.
Json mergeScenario(Json defaults, const Json& scenario) {
  for (auto it = scenario.begin(); it != scenario.end(); ++it) defaults[it.key()] = it.value();
  return defaults;
}

void expandPlaceholders(Json& value, const std::map<std::string, std::string>& values) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    for (const auto& [name, replacement] : values) {
      std::string token = "${" + name + "}";
      // The search resumes after the inserted text, so a replacement holding its own token cannot
      // loop; with httpBase "X", "${httpBase}/a${httpBase}" becomes "X/aX".
      for (size_t at = text.find(token); at != std::string::npos;
           at = text.find(token, at + replacement.size())) {
        text.replace(at, token.size(), replacement);
      }
    }
    value = text;
  } else if (value.is_structured()) {
    for (auto& child : value) expandPlaceholders(child, values);
  }
}

namespace {

// Returns the first user whose field equals wanted, or nullptr; the pointer into users stays good
// only until that array changes.
Json* findUser(Json& scenario, const char* field, const std::string& wanted) {
  auto users = scenario.find("users");
  if (users == scenario.end() || !users->is_array()) return nullptr;
  for (Json& u : *users) {
    if (u.is_object() && u.value(field, "") == wanted) return &u;
  }
  return nullptr;
}

}  // namespace

const Json* SimState::user(const std::string& id) const {
  // The const_cast only lets the const lookup share findUser; the result is returned const.
  return findUser(const_cast<Json&>(scenario), "id", id);
}

const Json* SimState::userByCn(const std::string& cn) const {
  return findUser(const_cast<Json&>(scenario), "cn", cn);
}

void SimState::save() const {
  if (savePath.empty()) return;
  const Json saved = {{"users", scenario.value("users", Json::array())},
                      {"issuingCa", issuingCa.saved()}};
  // A temporary renamed into place keeps the previous file whole if writing stops midway; on a
  // write error the rename is skipped.
  const std::string temporary = savePath + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << saved.dump() << "\n";
    out.flush();
    if (!out) return;
  }
  std::rename(temporary.c_str(), savePath.c_str());
}

bool SimState::restore() {
  if (savePath.empty()) return false;
  std::ifstream in(savePath, std::ios::binary);
  if (!in) return false;
  // Malformed JSON parses to a discarded value, which fails the object check.
  const Json saved = Json::parse(in, nullptr, false);
  if (!saved.is_object() || !saved.contains("users") || !saved["users"].is_array()) return false;
  // Only the users and the CA are taken back; the sessions and the rest of the scenario stay as
  // they were.
  scenario["users"] = saved["users"];
  if (!saved.value("issuingCa", Json()).is_null()) issuingCa.restore(saved["issuingCa"]);
  return true;
}

Json* SimState::userForUpdate(const std::string& id) { return findUser(scenario, "id", id); }

Json* SimState::userByCnForUpdate(const std::string& cn) { return findUser(scenario, "cn", cn); }

}  // namespace valo::sim
