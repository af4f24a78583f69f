// ReplaceBytes over a 64 MiB buffer with sparse matches, against memcpy of the same buffer
// into a fresh allocation (the least any copying replacement has to do).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "bench/harness.h"
#include "runtime/text.h"

int main() {
  using namespace lanzhou;
  constexpr size_t kSize = 64u << 20;
  constexpr std::string_view kFind = "http://site/";
  Bytes buffer(kSize);
  std::mt19937 rng(7);
  for (auto& b : buffer) b = static_cast<std::uint8_t>('a' + rng() % 26);
  // A match about every 4 KiB, plus stray first bytes that do not match.
  for (size_t at = 1000; at + kFind.size() < kSize; at += 4096) {
    std::memcpy(&buffer[at], kFind.data(), kFind.size());
  }

  size_t out_size = 0;
  auto ours = [&] {
    Bytes out = ReplaceBytes(buffer, kFind, "/");
    benchmark::DoNotOptimize(out.data());
    out_size = out.size();
  };
  auto peer = [&] {
    auto* copy = static_cast<std::uint8_t*>(std::malloc(kSize));
    std::memcpy(copy, buffer.data(), kSize);
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
    std::free(copy);
  };
  bench::Comparison c = bench::CompareAlternating(ours, peer, 15);
  if (out_size >= kSize) return 1;  // nothing was replaced: the benchmark is broken
  bench::PrintBench("replace_bytes", c);
  return 0;
}
