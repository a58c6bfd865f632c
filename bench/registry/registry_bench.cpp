// Cost of the registry hive per value, as the number of values grows: parsing a hive file,
// writing one, saving a change, and a query through the file registry on a file that has
// not changed. Each reports per_value (flat when the cost is linear) and the fitted
// complexity.
//
//   build/default/bench/bench_registry
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/peak_memory.h"
#include "core/file_util.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/registry_hive.h"

namespace {

using valo::platform::FileRegistry;
using valo::platform::RegistryHive;
using valo::platform::RegistryRoot;
using valo::platform::RegistryValue;

constexpr char kRoot[] = "HKEY_CURRENT_USER";
constexpr char kKey[] = "Software\\NOSK\\VALO\\Pushed";

// One key holding `count` values, alternating text and number values, as the gateway's
// pushed settings would.
RegistryHive hiveOf(int64_t count) {
  RegistryHive hive(kRoot);
  bool created = false;
  RegistryHive::Key& key = hive.create(*valo::platform::splitKeyPath(kKey), created);
  for (int64_t i = 0; i < count; ++i) {
    const std::string name = "Setting" + std::to_string(i);
    RegistryHive::setValue(key, name,
                           i % 2 ? RegistryValue::Dword(static_cast<uint32_t>(i))
                                 : RegistryValue::String("value of " + name));
  }
  return hive;
}

// "per_value": seconds per value (printed with an SI prefix, "85n" = 85 ns), which stays
// flat while the cost grows linearly.
void perValue(benchmark::State& state) {
  state.SetComplexityN(state.range(0));
  state.counters["per_value"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParseHive(benchmark::State& state) {
  const std::string text = hiveOf(state.range(0)).serialize();
  for (auto _ : state) {
    RegistryHive hive = RegistryHive::parse(kRoot, text);
    benchmark::DoNotOptimize(hive);
  }
  perValue(state);
  valo::bench::notePeakMemory(state);
}

void BM_SerializeHive(benchmark::State& state) {
  const RegistryHive hive = hiveOf(state.range(0));
  for (auto _ : state) {
    std::string text = hive.serialize();
    benchmark::DoNotOptimize(text);
  }
  perValue(state);
  valo::bench::notePeakMemory(state);
}

// A folder of the benchmark's own, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/valo-bench-XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A login reads a handful of settings from a hive that has not changed since the last
// access: after the first read that costs a look at the file, not a parse.
void BM_QueryUnchangedHive(benchmark::State& state) {
  ScratchFolder folder;
  const std::string hivePath = folder.path() + "/" + kRoot + ".reg";
  valo::writeFileAtomically(hivePath, hiveOf(state.range(0)).serialize(), 0600);
  FileRegistry registry(folder.path(), "");
  const std::string last = "Setting" + std::to_string(state.range(0) - 1);
  for (auto _ : state) {
    auto value = registry.queryValue(RegistryRoot::kCurrentUser, kKey, last);
    benchmark::DoNotOptimize(value);
  }
  state.SetComplexityN(state.range(0));
  valo::bench::notePeakMemory(state);
}

// Saving one changed value: the whole hive is written again, so this grows with the
// hive, linearly.
void BM_SetValue(benchmark::State& state) {
  ScratchFolder folder;
  const std::string hivePath = folder.path() + "/" + kRoot + ".reg";
  valo::writeFileAtomically(hivePath, hiveOf(state.range(0)).serialize(), 0600);
  FileRegistry registry(folder.path(), "");
  uint32_t n = 0;
  for (auto _ : state) {
    registry.setValue(RegistryRoot::kCurrentUser, kKey, "Setting0", RegistryValue::Dword(++n));
  }
  perValue(state);
  valo::bench::notePeakMemory(state);
}

BENCHMARK(BM_ParseHive)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeHive)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetValue)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryUnchangedHive)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::o1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
