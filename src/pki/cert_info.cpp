/*
 * Turns a certificate, or only the naming and dating fields read from its DER bytes, into ParamMap
 * entries that certificate searches compare with, and fills a smaller map for a certificate found
 * in MY. describeCert and describeCertDer both gather pointers into a CertParts and hand them to
 * describeParts, with a callback that yields the display name, so the DER path decodes the whole
 * certificate only when the subject alone cannot give that name. Times become 14-digit local text
 * and serials upper-case hex; describeParts keeps per-thread issuer element values between calls.
 */
#include "pki/cert_info.h"

#include <openssl/asn1.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>

#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "core/text_util.h"
#include "pki/cert_fields.h"
#include "pki/cert_search.h"
#include "pki/name_text.h"
#include "pki/x500_name.h"

namespace valo {
namespace {

std::string timeText(const ASN1_TIME* time) {
  std::tm utc{};
  // ASN1_TIME_to_tm returns 1 on success; an unreadable time gives "" instead of failing the whole
  // description.
  if (ASN1_TIME_to_tm(time, &utc) != 1) return std::string();
  return utcToLocalTimeText(utc);
}

// The issuer text's element for readMyCertInfo: the first such element's value, or the
// whole text when there is none.
std::string issuerPart(const std::string& issuer, bool unit) {
  return replaceFirstElement(issuer, unit ? "OU" : "O");
}

// The fields of a certificate that describe it.
struct CertParts {
  const ASN1_INTEGER* serial;
  const X509_NAME* subject;
  const X509_NAME* issuer;
  const ASN1_TIME* notBefore;
  const ASN1_TIME* notAfter;
};

// Overwrites only the keys it sets and leaves the map's other entries alone; displayName is called
// exactly once, so the caller decides what the name costs.
void describeParts(const CertParts& parts, const std::function<std::string()>& displayName,
                   ParamMap& map) {
  map["serial"] = serialText(parts.serial);
  map["cn"] = displayName();
  map["notBefore"] = timeText(parts.notBefore);
  map["notAfter"] = timeText(parts.notAfter);
  map["subject"] = x500NameText(parts.subject);
  const std::string issuer = x500NameText(parts.issuer);
  map["issuer"] = issuer;
  // A search describes every certificate of a store, and most share an issuer: the
  // element values of the last issuer text are kept (the UI thread is the only caller).
  static thread_local std::string lastIssuer;
  // The order CN, OU, O, C here must match the indexes read into issuer_cn, issuer_ou, issuer_o
  // and issuer_c below.
  static thread_local std::array<std::string, 4> lastElements;
  static thread_local bool haveLast = false;
  // haveLast forces the first call on a thread to compute the elements even when the issuer text
  // equals the empty default of lastIssuer.
  if (!haveLast || issuer != lastIssuer) {
    lastElements = {nameElementValue(issuer, "CN"), nameElementValue(issuer, "OU"),
                    nameElementValue(issuer, "O"), nameElementValue(issuer, "C")};
    lastIssuer = issuer;
    haveLast = true;
  }
  map["issuer_cn"] = lastElements[0];
  map["issuer_ou"] = lastElements[1];
  map["issuer_o"] = lastElements[2];
  map["issuer_c"] = lastElements[3];
  // Unlike the issuer_* entries, these come from the subject's name entries directly rather than
  // from its text form.
  map["ou"] = firstNameEntryText(parts.subject, NID_organizationalUnitName);
  map["o"] = firstNameEntryText(parts.subject, NID_organizationName);
  map["c"] = firstNameEntryText(parts.subject, NID_countryName);
}

}  // namespace

std::string serialText(X509* cert) { return serialText(X509_get0_serialNumber(cert)); }

std::string serialText(const ASN1_INTEGER* serial) {
  unsigned char* der = nullptr;
  // i2d allocates the buffer itself when der is null; the result is the full TLV encoding, not
  // just the value.
  const int length = i2d_ASN1_INTEGER(serial, &der);
  if (length <= 0) return std::string();
  const std::unique_ptr<unsigned char, OpenSslFree> owned(der);
  // Skip the tag and the length octets; the content is the two's complement value.
  size_t offset = 2;
  // In long form the low seven bits count extra length octets: a length byte 0x82 moves the
  // content start to offset 4.
  if (der[1] & 0x80) offset += der[1] & 0x7F;
  std::string text;
  for (int i = static_cast<int>(offset); i < length; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", der[i]);
    text += hex;
  }
  // A positive serial whose top bit is set carries a leading 00 byte, so DER 02 02 00 80 gives
  // "0080" and then "80"; a zero serial (02 01 00) gives "".
  const size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string utcToLocalTimeText(const std::tm& utc) {
  std::tm fields = utc;
  // timegm reads the fields as UTC and may normalise its argument, hence the copy; localtime_r
  // then applies the local zone.
  const time_t instant = ::timegm(&fields);
  std::tm local{};
  if (instant == static_cast<time_t>(-1) || ::localtime_r(&instant, &local) == nullptr) {
    return std::string();
  }
  char text[80];
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted to give calendar digits.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string certUserIdOf(const std::string& cn) {
  const size_t hyphen = cn.find('-');
  // Only the first hyphen counts: "A-B-C" gives "A".
  return hyphen == 0 || hyphen == std::string::npos ? cn : cn.substr(0, hyphen);
}

std::string nameElementValue(const std::string& nameText, const std::string& key) {
  const std::optional<std::string> value = lastKeyValue(nameText, key);
  return value ? trimBlanksAndQuotes(*value) : std::string();
}

int describeCert(X509* cert, ParamMap& map) {
  describeParts(
      CertParts{X509_get0_serialNumber(cert), X509_get_subject_name(cert),
                X509_get_issuer_name(cert), X509_get0_notBefore(cert), X509_get0_notAfter(cert)},
      [cert] { return simpleDisplayName(cert); }, map);
  return code::kSuccess;
}

// CertParts holds raw pointers into fields, so fields must stay alive until describeParts returns;
// on failure the map is not touched.
int describeCertDer(const std::string& der, ParamMap& map) {
  std::optional<CertFields> fields = readCertFields(der);
  if (!fields) return code::kUnknownError;
  describeParts(
      CertParts{fields->serial.get(), fields->subject.get(), fields->issuer.get(),
                fields->notBefore.get(), fields->notAfter.get()},
      [&] {
        // Only a subject without any name entry of the display name reads the
        // certificate whole, for its alternative names.
        return simpleDisplayName(fields->subject.get(), [&der] {
          // The lambda runs inside describeParts, while der is still in scope.
          X509Ptr cert = certificateFromDer(der);
          return cert ? simpleDisplayName(cert.get()) : std::string();
        });
      },
      map);
  return code::kSuccess;
}

int readMyCertInfo(platform::CertStores& stores, const std::string& serial,
                   const std::string& issuer, ParamMap& map) {
  std::unique_ptr<platform::CertStore> my = stores.openSystemStore("MY");
  if (!my) return code::kMyStoreOpenFailed;
  platform::StoredCert found;
  // Any failure of the search, including a null store, is reported as the certificate not being in
  // MY.
  if (findCertByIssuerSerial(my.get(), issuer, serial, found) != code::kSuccess) {
    return code::kCertNotInMyStore;
  }
  X509Ptr cert = certificateFromDer(found.der);
  if (!cert) return code::kCertNotInMyStore;
  map["cn"] = simpleDisplayName(cert.get());
  // Derived from the cn entry just written, so this line must follow it.
  map["certUserId"] = certUserIdOf(map["cn"]);
  map["serial"] = serialText(cert.get());
  map["notBefore"] = timeText(X509_get0_notBefore(cert.get()));
  map["notAfter"] = timeText(X509_get0_notAfter(cert.get()));
  // The issuer entries echo the argument, not the certificate's own issuer name.
  map["issuer"] = issuer;
  map["ou"] = issuerPart(issuer, true);
  map["o"] = issuerPart(issuer, false);
  return code::kSuccess;
}

}  // namespace valo
