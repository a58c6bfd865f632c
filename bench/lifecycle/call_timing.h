#ifndef VALO_BENCH_LIFECYCLE_CALL_TIMING_H_
#define VALO_BENCH_LIFECYCLE_CALL_TIMING_H_

namespace valo::bench {

// Time spent inside the library calls that do the cryptography (key generation, request
// signing, PKCS#12 encryption and MAC) and the round trips (curl_easy_perform), summed
// since the last reset. The calls are wrapped by defining them in this program (see
// call_timing.cpp), so the whole application is split within the same run: key
// generation varies too much between runs for a difference of medians to say anything.
// A call made inside another wrapped call counts once, for the outer one (TLS inside a
// round trip is round trip).
// fsync is timed too: it is part of everything else, but the disk's share of it.
struct CallTimes {
  double cryptoMs = 0;
  double roundTripMs = 0;
  double fsyncMs = 0;
};

void resetCallTimes();
CallTimes callTimes();

}  // namespace valo::bench

#endif  // VALO_BENCH_LIFECYCLE_CALL_TIMING_H_
