// One gateway round trip against the simulator on loopback, ours next to a bare libcurl
// POST of the same body to the same server:
//   SessionRoundTrip_Ours   postSessionEnvelope("iAmAlive"): seal the values, a new
//                           connection with TLS to the pinned CA, the POST, open the reply
//   SessionRoundTrip_Bare   a new easy handle, the pinned CA as the only trust anchor, the
//                           body sealed once beforehand, the POST, the reply kept as it came
//   RsaRoundTrip_Ours/Bare  the same with postRsaEnvelope("checkVersion")
// The client keeps one connection for all of its requests; the bare POST opens a new one
// each time, so these rows show what the kept connection saves. A login's requests, on a
// new client each time, compare like with like:
//   LoginRequests_Ours      a new GatewayClient: one RSA-envelope request (as doLogin) and five
//                           session-envelope requests, over the connection it keeps
//   LoginRequests_Bare      one new easy handle, reused for the same six POSTs of bodies
//                           sealed beforehand
// Target: ours within 1.1x of the bare side. bench/run interleaves the repetitions;
// compare the medians.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "common/peak_memory.h"
#include "gateway/form_body.h"
#include "gateway/gateway_client.h"
#include "gateway/rsa_envelope.h"
#include "gateway/session_envelope.h"
#include "platform/scripted_ui.h"
#include "support/gateway_sim_process.h"

namespace valo {
namespace {

constexpr int kRepetitions = 25;
constexpr int kIterations = 10;
constexpr char kSessionKey[] = "0123456789abcdefTAIL";

const ParamMap& sessionParams() {
  static const ParamMap params = {{"trash", ""}, {"version", "1.3"}};
  return params;
}
const ParamMap& rsaParams() {
  static const ParamMap params = {{"version", "1.3"}};
  return params;
}

struct Loopback {
  Loopback()
      : sim(R"({"sessions": [{"aeskey": "0123456789abcdefTAIL", "user": "A123456789"}]})"),
        client(sim.endpoint(), ui) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The bodies the client would send, sealed once: the bare side only posts.
    const SessionEnvelope session = *SessionEnvelope::fromSessionKey(kSessionKey);
    ParamMap sealed;
    for (const auto& [name, value] : sessionParams()) {
      sealed[name] = value.empty() ? value : session.sealValue(value);
    }
    sessionBody = buildFormBody(sealed);
    const RsaEnvelope rsa = *RsaEnvelope::fromPublicKeyPem(sim.endpoint().publicKeyPem);
    sealed.clear();
    for (const auto& [name, value] : rsaParams()) sealed[name] = rsa.sealValue(value);
    rsaBody = buildFormBody(sealed);
  }
  test::GatewaySimProcess sim;
  platform::ScriptedUi ui;
  GatewayClient client;
  std::string sessionBody;
  std::string rsaBody;
};

Loopback& loopback() {
  static Loopback instance;
  return instance;
}

size_t collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// One POST on `h` (a new handle, or one kept for its connection); true for a 200 with a
// body.
bool postOn(CURL* h, const std::string& url, const std::string& pinnedCaPem,
            const std::string& body) {
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded; charset: UTF-8"),
      curl_slist_free_all);
  if (!h || !headers) return false;
  curl_blob ca{const_cast<char*>(pinnedCaPem.data()), pinnedCaPem.size(), CURL_BLOB_NOCOPY};
  std::string reply;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
  long status = 0;
  return curl_easy_perform(h) == CURLE_OK &&
         curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200 &&
         !reply.empty();
}

bool barePost(const std::string& url, const std::string& pinnedCaPem, const std::string& body) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  return postOn(curl.get(), url, pinnedCaPem, body);
}

constexpr int kSessionRequestsOfALogin = 5;

void LoginRequests_Ours(benchmark::State& state) {
  Loopback& l = loopback();
  const std::string login = l.client.actionUrl("checkVersion");
  const std::string alive = l.client.actionUrl("iAmAlive");
  // Read once, as a program reads it once at its start; endpoint() reads the demo files.
  const GatewayEndpoint endpoint = l.sim.endpoint();
  for (auto _ : state) {
    GatewayClient client(endpoint, l.ui);
    std::string reply;
    bool ok = client.postRsaEnvelope(login, rsaParams(), reply) == 0;
    for (int i = 0; i < kSessionRequestsOfALogin; ++i) {
      ok = ok && client.postSessionEnvelope(kSessionKey, alive, sessionParams(), reply) == 0;
    }
    if (!ok) return state.SkipWithError("post failed");
  }
  valo::bench::notePeakMemory(state);
}

void LoginRequests_Bare(benchmark::State& state) {
  Loopback& l = loopback();
  const std::string login = l.client.actionUrl("checkVersion");
  const std::string alive = l.client.actionUrl("iAmAlive");
  const std::string ca = l.sim.endpoint().pinnedCaPem;
  for (auto _ : state) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    bool ok = postOn(curl.get(), login, ca, l.rsaBody);
    for (int i = 0; i < kSessionRequestsOfALogin; ++i) {
      ok = ok && postOn(curl.get(), alive, ca, l.sessionBody);
    }
    if (!ok) return state.SkipWithError("post failed");
  }
  valo::bench::notePeakMemory(state);
}

void SessionRoundTrip_Ours(benchmark::State& state) {
  Loopback& l = loopback();
  const std::string url = l.client.actionUrl("iAmAlive");
  for (auto _ : state) {
    std::string reply;
    if (l.client.postSessionEnvelope(kSessionKey, url, sessionParams(), reply) != 0) {
      return state.SkipWithError("post failed");
    }
  }
  valo::bench::notePeakMemory(state);
}

void SessionRoundTrip_Bare(benchmark::State& state) {
  Loopback& l = loopback();
  const std::string url = l.client.actionUrl("iAmAlive");
  const std::string ca = l.sim.endpoint().pinnedCaPem;  // endpoint() reads the demo files
  for (auto _ : state) {
    if (!barePost(url, ca, l.sessionBody)) {
      return state.SkipWithError("post failed");
    }
  }
  valo::bench::notePeakMemory(state);
}

void RsaRoundTrip_Ours(benchmark::State& state) {
  Loopback& l = loopback();
  const std::string url = l.client.actionUrl("checkVersion");
  for (auto _ : state) {
    std::string reply;
    if (l.client.postRsaEnvelope(url, rsaParams(), reply) != 0) {
      return state.SkipWithError("post failed");
    }
  }
  valo::bench::notePeakMemory(state);
}

void RsaRoundTrip_Bare(benchmark::State& state) {
  Loopback& l = loopback();
  const std::string url = l.client.actionUrl("checkVersion");
  const std::string ca = l.sim.endpoint().pinnedCaPem;  // endpoint() reads the demo files
  for (auto _ : state) {
    if (!barePost(url, ca, l.rsaBody)) {
      return state.SkipWithError("post failed");
    }
  }
  valo::bench::notePeakMemory(state);
}

#define ROUND_TRIP_BENCHMARK(name)    \
  BENCHMARK(name)                     \
      ->Iterations(kIterations)       \
      ->Repetitions(kRepetitions)     \
      ->ReportAggregatesOnly(true)    \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()

ROUND_TRIP_BENCHMARK(SessionRoundTrip_Ours);
ROUND_TRIP_BENCHMARK(SessionRoundTrip_Bare);
ROUND_TRIP_BENCHMARK(RsaRoundTrip_Ours);
ROUND_TRIP_BENCHMARK(RsaRoundTrip_Bare);
ROUND_TRIP_BENCHMARK(LoginRequests_Ours);
ROUND_TRIP_BENCHMARK(LoginRequests_Bare);

}  // namespace
}  // namespace valo

BENCHMARK_MAIN();
