#ifndef VALO_OPS_CERT_QUERY_H_
#define VALO_OPS_CERT_QUERY_H_

#include <string>

#include "core/param_map.h"
#include "session/context.h"

namespace valo {

// The gateway's view of the user's certificates. Both post `cn` alone (session envelope)
// and answer every child of the reply's root but `rtnCode` and `rtnMsg`, by name (the
// later of two equal names wins). `rtnCode` is not looked at: a reply that reports an
// error simply carries no certificate fields. Empty when the post fails or the reply is
// not XML; nothing is reported.
ParamMap postQryCert(Context& context, const std::string& cn);
ParamMap postQryLastActiveCert(Context& context, const std::string& cn);

// The certificate the gateway holds for the user of `idno`, for the page's server panel.
// 54401 when no CN can be had; the envelope's own code when the `qryCert` post fails;
// 54403 when the reply is not XML with a root; 54405 when its `rtnCode` is not "0";
// otherwise 0 with `fields` as postQryCert fills them (possibly none). `message` is the
// code's error text.
int queryServerCertInfo(Context& context, const std::string& idno, ParamMap& fields,
                        std::string& message);

// The certificate installed on this computer that the gateway knows as the user's last
// active one, for the page's client panel. 1 when the gateway names none (nothing else
// is consulted). Otherwise the primary read store (`env.read.primaryCertStore`:
// "ieCertStore" looks the certificate up in MY by issuer and serial, anything else loads
// a PFX file through the load dialog, always shown) and, when that fails, the secondary
// one ("ieCertStore" or "pfx"; otherwise 54406) fill `info`; the code is that of the
// last store consulted. No message: the page shows none for these queries.
int queryClientCertInfo(Context& context, const std::string& idno, ParamMap& info);

}  // namespace valo

#endif  // VALO_OPS_CERT_QUERY_H_
