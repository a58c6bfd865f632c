/*
 * Builds, checks, reads and signs with PFX files. writePfxFile splits the issued certificate text
 * into an end entity and its companions, loads the PEM key, builds the PFX through
 * platform/pkcs12.h and writes it only where mayBeReplacedByPfx allows. checkPfxFile and
 * readPfxInfo open an existing PFX and fill a ParamMap with subject, serial, validity and issuer
 * texts, using asn1TimeText for the times. signWithPfx parses a PFX and passes its certificate and
 * key to signPkcs7Sha1. Every failure comes back as a numeric result code.
 */
#include "pki/pfx_file.h"

#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "core/base64.h"
#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "core/text_util.h"
#include "pki/cert_info.h"
#include "pki/pkcs7_sign.h"
#include "pki/x500_name.h"
#include "platform/pkcs12.h"

namespace valo {
namespace {

// endEntity holds its own copy. Copies pushed into others are released to the stack only after the
// push succeeds.
struct IssuedCerts {
  X509Ptr endEntity;
  X509StackPtr others;
};

// A certificate without basic constraints is not counted as an end entity, even though its CA flag
// is off.
bool isEndEntity(X509* cert) {
  const uint32_t flags = X509_get_extension_flags(cert);
  return (flags & EXFLAG_BCONS) != 0 && (flags & EXFLAG_CA) == 0;
}

// A plain DER certificate is tried first, and PKCS#7 SignedData only when that fails. The others
// stack is created before either attempt, so failing to allocate it refuses any input.
std::optional<IssuedCerts> readIssuedCerts(const std::string& certText) {
  const std::vector<uint8_t> der = base64DecodeAll(certText);
  const std::string_view bytes(reinterpret_cast<const char*>(der.data()), der.size());
  IssuedCerts certs{certificateFromDer(bytes), X509StackPtr(sk_X509_new_null())};
  if (!certs.others) return std::nullopt;
  // A single certificate comes back with an empty others stack.
  if (certs.endEntity) return certs;

  const unsigned char* cursor = der.data();
  Pkcs7Ptr message(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  if (!message || !PKCS7_type_is_signed(message.get()) || message->d.sign == nullptr) {
    return std::nullopt;
  }
  STACK_OF(X509)* list = message->d.sign->cert;
  const int count = list == nullptr ? 0 : sk_X509_num(list);
  if (count == 0) return std::nullopt;
  int chosen = -1;
  // The loop stops at the first end entity, so later ones go in beside it as others.
  for (int i = 0; i < count && chosen < 0; ++i) {
    if (isEndEntity(sk_X509_value(list, i))) chosen = i;
  }
  // No end entity marked as such: the last one, and every certificate beside it too.
  const bool keepChosen = chosen < 0;
  if (chosen < 0) chosen = count - 1;
  for (int i = 0; i < count; ++i) {
    X509* cert = sk_X509_value(list, i);
    if (i == chosen) certs.endEntity.reset(X509_dup(cert));
    // Example: with three certificates and none marked, endEntity is a copy of the third and
    // others holds copies of all three.
    if (i == chosen && !keepChosen) continue;
    X509Ptr copy(X509_dup(cert));
    // If the push fails, copy still owns the certificate and frees it on return.
    if (!copy || sk_X509_push(certs.others.get(), copy.get()) == 0) return std::nullopt;
    copy.release();
  }
  if (!certs.endEntity) return std::nullopt;
  return certs;
}

// "CN=" is always written, even when the CN is empty; the other labels appear only with a value.
// Example: CN "Root", O "X", C "TW" gives "CN=Root, O=X, C=TW".
std::string issuerText(const X509_NAME* issuer) {
  std::string text = "CN=" + nameEntryText(issuer, NID_commonName);
  const std::pair<const char*, int> parts[] = {
      {", OU=", NID_organizationalUnitName},
      {", O=", NID_organizationName},
      {", L=", NID_localityName},
      {", S=", NID_stateOrProvinceName},
      {", C=", NID_countryName},
  };
  for (const auto& [label, nid] : parts) {
    const std::string value = nameEntryText(issuer, nid);
    if (!value.empty()) text += label + value;
  }
  return text;
}

}  // namespace

// The input checks come first and the file checks last, so an early failure never touches the
// disk.
int writePfxFile(const std::string& certText, const std::string& keyPem, const std::string& path,
                 const std::string& password) {
  if (certText.empty()) return 52101;
  if (keyPem.empty()) return code::kUnknownError;
  if (path.empty()) return 52105;
  std::optional<IssuedCerts> certs = readIssuedCerts(certText);
  if (!certs) return 52109;
  // The friendly name is empty when the subject has no CN.
  const std::string friendlyName =
      nameEntryText(X509_get_subject_name(certs->endEntity.get()), NID_commonName);
  // A text that is not a private key would give a PFX without one; refuse it.
  EvpPkeyPtr key = privateKeyFromPem(keyPem);
  if (!key) return 52111;
  Pkcs12Ptr pfx = platform::createLegacyPfx(password, friendlyName, key.get(),
                                            certs->endEntity.get(), certs->others.get());
  // A PFX that cannot be built and one that cannot be encoded both give 52111.
  const std::string der = pfx ? platform::encodePkcs12(pfx.get()) : std::string();
  if (der.empty()) return 52111;
  // The replacement check runs before createParentFolders, so a refused path leaves no new folders
  // behind.
  if (!mayBeReplacedByPfx(path)) return 52113;
  createParentFolders(path);
  if (writeFileAtomically(path, der, 0600) != AtomicWriteResult::kOk) return 52113;
  return code::kSuccess;
}

bool mayBeReplacedByPfx(const std::string& path) {
  struct stat info;
  // lstat judges the path entry itself. A missing path may be written, and any other lstat failure
  // refuses.
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  // A file that exists but cannot be read is refused.
  const std::optional<std::string> bytes = readFileBytes(path);
  // An empty file holds nothing to lose (the private temporary file of a store install).
  return bytes && (bytes->empty() || platform::decodePkcs12(*bytes) != nullptr);
}

int checkPfxFile(const std::string& path, const std::string& password) {
  const std::optional<std::string> bytes = readFileBytes(path);
  if (!bytes) return 52201;
  Pkcs12Ptr pfx = platform::decodePkcs12(*bytes);
  if (!pfx) return 52203;
  // Deriving keys at such a count is the whole cost of a hostile file; it is not begun.
  if (!platform::pfxIterationsWithinLimit(pfx.get())) return 52201;
  ParamMap scratch;
  // The scratch map is thrown away; only the code matters here.
  const int read = readPfxInfo(pfx.get(), password, scratch);
  // Reading verified the MAC already; only a failure is worth a second look, to tell a
  // wrong password from content that cannot be decrypted.
  if (read != code::kSuccess && !platform::findPfxPassword(pfx.get(), password)) return 52203;
  return read;
}

int readPfxInfo(PKCS12* pfx, const std::string& password, ParamMap& map) {
  std::optional<platform::PfxContents> contents = platform::parsePfx(pfx, password);
  // A PFX that parses but carries no certificate counts as a parse failure too.
  if (!contents || !contents->certificate) return code::kPkcs12ParseFailed;
  X509* cert = contents->certificate.get();
  const X509_NAME* subject = X509_get_subject_name(cert);
  map["cn"] = nameEntryText(subject, NID_commonName);
  // certUserId is derived from the CN just stored.
  map["certUserId"] = certUserIdOf(map["cn"]);
  map["ou"] = nameEntryText(subject, NID_organizationalUnitName);
  map["o"] = nameEntryText(subject, NID_organizationName);
  map["serial"] = serialText(cert);
  map["notBefore"] = asn1TimeText(X509_get0_notBefore(cert));
  map["notAfter"] = asn1TimeText(X509_get0_notAfter(cert));
  map["issuer"] = issuerText(X509_get_issuer_name(cert));
  return code::kSuccess;
}

std::string asn1TimeText(const ASN1_TIME* time) {
  if (time == nullptr) return std::string();
  const int type = ASN1_STRING_type(time);
  if (type != V_ASN1_UTCTIME && type != V_ASN1_GENERALIZEDTIME) return std::string();
  const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                              static_cast<size_t>(ASN1_STRING_length(time)));
  // The year's digits, then month, day, hour, minute and second of two digits each;
  // whatever follows (seconds' fractions, a zone) is not read, but may not hold a line
  // break.
  const size_t yearDigits = type == V_ASN1_UTCTIME ? 2 : 4;
  // Example: a UTCTime needs 12 leading digits, a GeneralizedTime 14.
  const size_t digits = yearDigits + 10;
  // Line breaks are looked for only after the digits; the digits themselves are checked one by one
  // below.
  if (text.size() < digits || text.find_first_of("\r\n", digits) != std::string_view::npos) {
    return std::string();
  }
  for (size_t i = 0; i < digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::string();
  }
  auto number = [&text](size_t at, size_t length) {
    return leadingDigitsToInt(text.substr(at, length));
  };
  std::tm utc{};
  // Example: UTCTime "491231235959Z" gives year 49 + 2000 = 2049, so tm_year 149, tm_mon 11 and
  // tm_mday 31. A GeneralizedTime year of 1900 or less is refused, which a UTCTime can never
  // reach.
  utc.tm_year = number(0, yearDigits) + (type == V_ASN1_UTCTIME ? 2000 : 0);
  if (utc.tm_year <= 1900) return std::string();
  utc.tm_year -= 1900;
  utc.tm_mon = number(yearDigits, 2) - 1;
  utc.tm_mday = number(yearDigits + 2, 2);
  utc.tm_hour = number(yearDigits + 4, 2);
  utc.tm_min = number(yearDigits + 6, 2);
  utc.tm_sec = number(yearDigits + 8, 2);
  return utcToLocalTimeText(utc);
}

std::string nameEntryText(const X509_NAME* name, int nid) { return firstNameEntryText(name, nid); }

// A missing certificate or key and a key of another certificate both give 52603.
int signWithPfx(PKCS12* pfx, const std::string& password, std::string_view data, std::string& der) {
  std::optional<platform::PfxContents> contents = platform::parsePfx(pfx, password);
  if (!contents) return 52601;
  if (!contents->certificate || !contents->key) return 52603;
  switch (signPkcs7Sha1(contents->certificate.get(), contents->key.get(), data, der)) {
    case SignOutcome::kOk:
      return code::kSuccess;
    case SignOutcome::kKeyMismatch:
      return 52603;
    case SignOutcome::kSignFailed:
      break;
  }
  return 52605;
}

}  // namespace valo
