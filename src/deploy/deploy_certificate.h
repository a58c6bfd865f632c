#ifndef VALO_DEPLOY_DEPLOY_CERTIFICATE_H_
#define VALO_DEPLOY_DEPLOY_CERTIFICATE_H_

#include <string>

#include "deploy/browser_discovery.h"
#include "session/context.h"

namespace valo {

// Hands the user's last active certificate (as the gateway names it for the CN of `idno`)
// with its private key to the chosen browsers: a page made from the template at
// `depCert.templateUrl` (posted `version` "1.3", no envelope) with every
// "#importCertInfo#" replaced by the certInfo block, written 0600 as the only
// NOSKDepCert.<time>.htm of ~/NOSK and opened in each chosen browser (started detached with
// the page's file URL), after the message box of `depCert.mode` "N". When Internet
// Explorer is among the browsers, the hosts of `depCert.targetUrl` become trusted sites.
// Unless turned off (isBrowserDbImportOn), the certificate, its key and its intermediates
// also go into the chosen browsers' own certificate databases before they start
// (importIntoBrowserDatabases). A deployment that gets this far ends with one notice
// naming the browsers opened and what each database got.
// `fallbacks` says where browsers are looked for besides the registry.
//
// The template comes only over HTTPS (templateUrlAllowed): any other address ends the
// deployment first, before the gateway is asked or anything is written, with the message
// box templateUrlRefusedText and 59999.
//
// The certificate comes from the first of the `cert.readOrder` sources ("pfx",
// "ieCertStore") that yields it; a source's failure moves on to the next one. Codes: 0;
// 54603 when the gateway names no last active certificate; 55701 when the user cancels a
// deployment dialog; 54406 when no source yields the certificate (no page is written);
// the template fetch's code (1, 59999); the page write's code (53301, 53303; no browser is
// started on a page that is not there). `message` is the code's error text.
int deployCertificate(Context& context, const BrowserFallbacks& fallbacks, const std::string& idno,
                      std::string& message);

// The text shown before the browsers open in mode "N".
inline constexpr char kBrowsersOpenMessage[] =
    "點選確定後，系統將自動開啟瀏覽器進行憑證匯入瀏覽器作業，待匯入完成後，將此程式與開啟之網頁"
    "關閉即可開始線上交易";

}  // namespace valo

#endif  // VALO_DEPLOY_DEPLOY_CERTIFICATE_H_
