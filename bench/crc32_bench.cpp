// CRC-32 of a cached 256 MiB file: ours against zlib's crc32 and libdeflate's crc32, each reading
// the file in the same way, and copying it with copy_file. Run: build/bin/crc32_bench
// (BENCH_FILE_DIR names where the file is made; default /tmp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/file_util.h"
#include "platform/path.h"

namespace {

// A whole number of 1 MiB blocks, 268,435,456 bytes in 256 writes, so the fill loop ends exactly
// at this size. The throughput figures below multiply by it and rely on that.
constexpr std::size_t kFileSize = 256u << 20;

// The path is a function-local static, so the file is generated by the first call in the process
// and later calls only return the string.
const std::string& bench_file() {
  static std::string path = [] {
    // An unset variable and an empty one both fall back to /tmp.
    const char* dir = std::getenv("BENCH_FILE_DIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/tambrl-crc-bench.bin";
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<unsigned char> block(1 << 20);
    uint32_t x = 12345;
    for (std::size_t done = 0; done < kFileSize; done += block.size()) {
      // A linear congruential generator gives the same bytes on each run. The top byte is used
      // because the low bits of such a generator repeat after short periods. From 12345 the first
      // state is 3554416254, whose top byte is 211. x carries over from block to block, so the
      // blocks differ.
      for (auto& b : block) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
      // A failed open ends here as well, since writing to descriptor -1 returns -1.
      if (::write(fd, block.data(), block.size()) < 0) std::abort();
    }
    ::close(fd);
    return p;
  }();
  return path;
}

// Reads the file in 1 MiB blocks and feeds each block to the function.
template <typename F>
uint32_t crc_by_reading(const std::string& path, uint32_t init, F&& step) {
  int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<unsigned char> buf(1 << 20);
  // Each step takes the CRC so far and returns the one including its block. zlib and libdeflate
  // both start from 0 because they do the inversion at either end themselves.
  uint32_t crc = init;
  // Signed, so that -1 from a failed read ends the loop just as 0 at the end of the file does.
  ssize_t n;
  while ((n = ::read(fd, buf.data(), buf.size())) > 0) crc = step(crc, buf.data(), n);
  ::close(fd);
  return crc;
}

void BM_Crc32File_Ours(benchmark::State& state) {
  // Called before the loop, so making the file is not part of the measured time.
  std::string dos = host::import_path(bench_file());
  for (auto _ : state) benchmark::DoNotOptimize(core::crc32_file(dos, 0xFFFFFFFFu, 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_Crc32File_Zlib(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc_by_reading(bench_file(), 0, [](uint32_t c, const unsigned char* p,
                                                                ssize_t n) {
      return static_cast<uint32_t>(::crc32(c, p, static_cast<uInt>(n)));
    }));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_Crc32File_Libdeflate(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc_by_reading(bench_file(), 0, [](uint32_t c, const unsigned char* p,
                                                                ssize_t n) {
      return libdeflate_crc32(c, p, static_cast<std::size_t>(n));
    }));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_CopyFile(benchmark::State& state) {
  std::string dos = host::import_path(bench_file());
  // The suffix must match the one removed after the loop, where the copy is named through the host
  // path instead.
  std::string copy = dos + ".copy";
  for (auto _ : state) {
    if (core::copy_file(dos, copy) != 0) state.SkipWithError("copy failed");
  }
  ::unlink((bench_file() + ".copy").c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

}  // namespace

// One pass over the file is long, so a minimum of two seconds makes the average rest on more
// passes.
BENCHMARK(BM_Crc32File_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Crc32File_Zlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Crc32File_Libdeflate)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
