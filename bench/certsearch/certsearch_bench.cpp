// findCertByIssuerSerial over stores of 100, 1,000 and 10,000 certificates. The wanted
// certificate is the last one, and the issuer text names no issuer of the store, so every
// certificate is described and compared: the search's worst case. per_cert is the cost
// of one certificate (target: linear growth, under 50 ms for 1,000 certificates).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/peak_memory.h"
#include "core/openssl_ptr.h"
#include "pki/cert_search.h"
#include "platform/cert_store.h"
#include "support/test_certs.h"

namespace valo {
namespace {

// A store filled without the add-newer check (all serials differ), which would make
// filling a large store quadratic; the search only enumerates it.
class ListStore : public platform::CertStore {
 public:
  std::vector<platform::StoredCert> certificates() override { return certs_; }
  platform::AddOutcome addNewer(const platform::StoredCert& cert) override {
    certs_.push_back(cert);
    return platform::AddOutcome::kAdded;
  }

 private:
  std::vector<platform::StoredCert> certs_;
};

// A store of `count` certificates of one issuer with serials 1..count.
ListStore& storeOf(int count) {
  static std::map<int, std::unique_ptr<ListStore>> stores;
  std::unique_ptr<ListStore>& store = stores[count];
  if (!store) {
    store = std::make_unique<ListStore>();
    for (int i = 1; i <= count; ++i) {
      test::CertOptions options;
      char serial[16];
      std::snprintf(serial, sizeof serial, "%X", i);
      options.serialHex = serial;
      options.subject = {{"C", "TW"}, {"O", "Test Org"}, {"CN", "A12345" + std::to_string(i)}};
      options.issuer = {{"C", "TW"}, {"O", "Test Org"}, {"OU", "Unit"}, {"CN", "Test CA"}};
      options.subjectKey = test::testKey(0);
      options.issuerKey = test::testKey(1);
      X509Ptr cert = test::makeCert(options);
      platform::StoredCert stored;
      stored.der = certificateDer(cert.get());
      store->addNewer(stored);
    }
  }
  return *store;
}

void FindCertByIssuerSerial(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ListStore& store = storeOf(count);
  char serial[16];
  std::snprintf(serial, sizeof serial, "%X", count);
  for (auto _ : state) {
    platform::StoredCert found;
    if (findCertByIssuerSerial(&store, "CN=Other CA, O=Other Org, C=TW", serial, found) != 0) {
      state.SkipWithError("not found");
    }
  }
  state.counters["per_cert"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  valo::bench::notePeakMemory(state);
}

BENCHMARK(FindCertByIssuerSerial)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace valo

BENCHMARK_MAIN();
