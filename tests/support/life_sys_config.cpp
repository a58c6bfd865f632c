/*
 * Builds the sysConfig JSON text by splicing the store order and the deploy settings into a fixed
 * template; the ${httpBase} and ${httpsBase} placeholders are left unexpanded here.
 */
#include "support/life_sys_config.h"

namespace valo::test {

std::string lifeSysConfig(const std::string& primaryStore, bool autoDeployToChrome) {
  // Any value other than "pfx" puts ieCertStore first, and the same order feeds both cert.expType
  // and cert.readOrder.
  const std::string order = primaryStore == "pfx" ? "pfx,ieCertStore" : "ieCertStore,pfx";
  const std::string deploy =
      autoDeployToChrome
          ? R"("depCert.autoDeploy": "Y", "depCert.mode": "M", "depCert.selectedBrowser": "Chrome")"
          : R"("depCert.autoDeploy": "N", "depCert.mode": "1", "depCert.selectedBrowser": "")";
  return R"({"app.dlUrl": "${httpBase}/download/app",
    "noskCpnt.dlUrl": "${httpBase}/download/noskCpnt",
    "component.activeX.classId32": "6E1E5D12-0C3B-4B8E-9C39-7D2B5F0A9E01",
    "component.activeX.version32": "1.0.0.1",
    "default.pfxFilePath": "#userHome#\\NOSK", "default.pfxFileName": "#cn#.pfx",
    "pfx.pwd.prompt": "密碼長度須為 8 至 16 個字元, 並包含英文字母及數字",
    "pfx.pwd.minLen": "8", "pfx.pwd.maxLen": "16", "pfx.pwd.digit": "1",
    "pfx.pwd.UCAlph": "0", "pfx.pwd.LCAlph": "1", "pfx.pwd.punctuation": "0",
    "cert.expType": ")" +
         order + R"(", "cert.readOrder": ")" + order + R"(", )" + deploy + R"(,
    "depCert.targetUrl": "${httpBase}/trade/", "depCert.templateUrl": "${httpsBase}/template",
    "version": "1.3"})";
}

}  // namespace valo::test
