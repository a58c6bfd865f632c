#ifndef VALO_BENCH_COMMON_PEAK_MEMORY_H_
#define VALO_BENCH_COMMON_PEAK_MEMORY_H_

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace valo::bench {

// Adds the peak resident memory so far to a benchmark's counters: "peak_MiB" of this
// process, "child_peak_MiB" of the largest child waited for (the commands compared
// with). The process's peak covers everything it ran before, so it names one operation
// only when the program runs that benchmark alone (bench/run's memory pass does).
inline void notePeakMemory(benchmark::State& state) {
  rusage self{};
  rusage children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  state.counters["peak_MiB"] = static_cast<double>(self.ru_maxrss) / 1024.0;
  state.counters["child_peak_MiB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
}

}  // namespace valo::bench

#endif  // VALO_BENCH_COMMON_PEAK_MEMORY_H_
