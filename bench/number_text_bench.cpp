// Times ReadNumber on the texts a run reads: three-character suffixes and eight-digit date keys.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "base/failure.h"
#include "textio/number_text.h"

namespace {

using tidewell::textio::ReadNumber;

// Suffixes as a directory of issues holds them: issue numbers and others that read as numbers.
constexpr std::array<std::string_view, 8> kSuffixes = {"123", "001", "130", "ZIP",
                                                       "12A", "&HF", "1E2", "9 "};

// Suffixes whose type character does not fit, so the reading ends in a failure.
constexpr std::array<std::string_view, 4> kUnfittingSuffixes = {"%12", "1E%", "&&&", "&H%"};

// Date keys across the years a file date can hold.
constexpr std::array<std::string_view, 4> kDateKeys = {"19800101", "19890508", "20240229",
                                                       "21071231"};

template <std::size_t N>
void ReadAll(benchmark::State& state, const std::array<std::string_view, N>& texts) {
  for (auto _ : state) {
    for (const std::string_view text : texts) benchmark::DoNotOptimize(ReadNumber(text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(N));
}

void BM_ReadSuffix(benchmark::State& state) { ReadAll(state, kSuffixes); }
BENCHMARK(BM_ReadSuffix);

void BM_ReadDateKey(benchmark::State& state) { ReadAll(state, kDateKeys); }
BENCHMARK(BM_ReadDateKey);

void BM_ReadUnfittingSuffix(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string_view text : kUnfittingSuffixes) {
      benchmark::DoNotOptimize(ReadNumber(text).status().code());
    }
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(kUnfittingSuffixes.size()));
}
BENCHMARK(BM_ReadUnfittingSuffix);

}  // namespace
