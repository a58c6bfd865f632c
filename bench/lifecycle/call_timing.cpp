/*
 * Splits a program's running time by defining some OpenSSL, curl and fsync functions in the
 * program itself, so that calls resolve here before reaching the libraries. Each wrapper looks up
 * the library's own definition once and runs it through timed, which adds the elapsed milliseconds
 * to one field of the process-wide totals. resetCallTimes zeroes those sums, and callTimes returns
 * a copy of them. A per-thread depth counter makes a wrapped call nested inside another count only
 * toward the outer one.
 */
#include "lifecycle/call_timing.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <chrono>

namespace valo::bench {
namespace {

// Sums since the last resetCallTimes; every wrapper on every thread adds to these same fields.
CallTimes totals;
// Number of wrapped calls open on this thread; only an outermost call (depth 1) is added to a
// total.
thread_local int depth = 0;

// The library's own definition, found past this program's.
template <typename Function>
Function libraryCall(const char* name) {
  // RTLD_NEXT skips this object and finds the next definition in lookup order, which is the
  // library's.
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Times one call into `total`, unless it is made inside another timed call.
template <typename Call>
auto timed(double& total, Call call) {
  // Raised before the call, so a wrapped call made inside it sees depth 2 and adds nothing. For
  // example, an fsync inside curl_easy_perform counts only in roundTripMs.
  ++depth;
  const auto started = std::chrono::steady_clock::now();
  auto result = call();
  if (depth == 1) {
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                 .count();
  }
  --depth;
  return result;
}

}  // namespace

void resetCallTimes() { totals = CallTimes(); }
CallTimes callTimes() { return totals; }

}  // namespace valo::bench

using valo::bench::libraryCall;
using valo::bench::timed;
using valo::bench::totals;

extern "C" {

int EVP_PKEY_keygen(EVP_PKEY_CTX* ctx, EVP_PKEY** key) {
  // Static, so the lookup runs once, on the first call.
  static const auto real = libraryCall<int (*)(EVP_PKEY_CTX*, EVP_PKEY**)>("EVP_PKEY_keygen");
  return timed(totals.cryptoMs, [&] { return real(ctx, key); });
}

int X509_REQ_sign(X509_REQ* request, EVP_PKEY* key, const EVP_MD* md) {
  static const auto real =
      libraryCall<int (*)(X509_REQ*, EVP_PKEY*, const EVP_MD*)>("X509_REQ_sign");
  return timed(totals.cryptoMs, [&] { return real(request, key, md); });
}

PKCS12* PKCS12_create(const char* pass, const char* name, EVP_PKEY* key, X509* cert,
                      STACK_OF(X509) * ca, int nidKey, int nidCert, int iter, int macIter,
                      int keyType) {
  static const auto real =
      libraryCall<PKCS12* (*)(const char*, const char*, EVP_PKEY*, X509*, STACK_OF(X509)*, int, int,
                              int, int, int)>("PKCS12_create");
  return timed(totals.cryptoMs, [&] {
    return real(pass, name, key, cert, ca, nidKey, nidCert, iter, macIter, keyType);
  });
}

int PKCS12_set_mac(PKCS12* pfx, const char* pass, int passLength, unsigned char* salt,
                   int saltLength, int iter, const EVP_MD* md) {
  static const auto real =
      libraryCall<int (*)(PKCS12*, const char*, int, unsigned char*, int, int, const EVP_MD*)>(
          "PKCS12_set_mac");
  return timed(totals.cryptoMs,
               [&] { return real(pfx, pass, passLength, salt, saltLength, iter, md); });
}

int PKCS12_verify_mac(PKCS12* pfx, const char* pass, int passLength) {
  static const auto real = libraryCall<int (*)(PKCS12*, const char*, int)>("PKCS12_verify_mac");
  return timed(totals.cryptoMs, [&] { return real(pfx, pass, passLength); });
}

int PKCS12_parse(PKCS12* pfx, const char* pass, EVP_PKEY** key, X509** cert, STACK_OF(X509) * *ca) {
  static const auto real =
      libraryCall<int (*)(PKCS12*, const char*, EVP_PKEY**, X509**, STACK_OF(X509)**)>(
          "PKCS12_parse");
  return timed(totals.cryptoMs, [&] { return real(pfx, pass, key, cert, ca); });
}

CURLcode curl_easy_perform(CURL* curl) {
  static const auto real = libraryCall<CURLcode (*)(CURL*)>("curl_easy_perform");
  return timed(totals.roundTripMs, [&] { return real(curl); });
}

// Kept in its own sum and never added to the crypto or round-trip sums.
int fsync(int fd) {
  static const auto real = libraryCall<int (*)(int)>("fsync");
  return timed(totals.fsyncMs, [&] { return real(fd); });
}

}  // extern "C"
