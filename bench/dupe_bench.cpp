// The duplicate database: the first lookup in a database of 100,000 records (it sorts them) and
// appending records, whose cost must grow linearly with their count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/context.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tambrl/toss/dupe_db.h"

namespace {

// Drops the messages, so that printing them neither clutters the results nor adds to the times.
class Quiet : public core::Reporter {
 public:
  void message(int, std::string_view) override {}
};

// The path keeps its trailing separator, because callers append the file name directly to it.
std::string bench_dir() {
  const char* dir = std::getenv("BENCH_FILE_DIR");
  std::string d = std::string(dir && *dir ? dir : "/tmp") + "/tambrl-dupe-bench/";
  host::make_directory(host::import_path(d));
  return host::import_path(d);
}

core::AreaRecord checked_area() {
  core::AreaRecord a;
  a.area_flags = core::kAreaDupecheck;
  a.area_group = 1;
  return a;
}

// A database of n records in random order, as many runs leave it.
void make_database(const std::string& dir, int n) {
  // The first slot is a placeholder for the header, which is written over it once the records are
  // in place.
  std::string out(toss::kDupeSlotSize, '\0');
  uint32_t x = 7;
  for (int i = 0; i < n; ++i) {
    toss::DupeRecord r;
    x = x * 1103515245u + 12345u;
    // Seven digits after the "f" give an eight-character base name. The first x is 3429651764,
    // which makes f9651764.zip in group 0.
    core::set_field(r.file_name, text::sformat("f%07u.zip", x % 10000000u));
    r.time = static_cast<int32_t>(i);
    r.flags = 1;
    r.group = static_cast<int16_t>(x % 7);
    toss::DupeSlot s;
    toss::encode_dupe(r, s);
    out.append(reinterpret_cast<char*>(s.data()), s.size());
  }
  std::string header(toss::kDupeSlotSize, '\0');
  // kVersionText must have exactly 17 characters. Any other length would resize the header and
  // shift the count bytes set next.
  header.replace(0, 17, core::kVersionText);
  // The low three bytes of the count, least significant first: 100000 is 0x0186A0 and is stored as
  // A0 86 01.
  header[22] = static_cast<char>(n & 0xFF);
  header[23] = static_cast<char>((n >> 8) & 0xFF);
  header[24] = static_cast<char>((n >> 16) & 0xFF);
  // Replaces as many bytes as it inserts, so the records behind the header do not move.
  out.replace(0, header.size(), header);
  host::write_file_atomic(dir + "dupefile.dat", out);
}

void BM_FirstLookupIn100000(benchmark::State& state) {
  std::string dir = bench_dir();
  Quiet quiet;
  core::Context ctx;
  ctx.work_path = dir;
  ctx.reporter = &quiet;
  core::AreaRecord area = checked_area();
  for (auto _ : state) {
    state.PauseTiming();
    // Rebuilt for each pass with the clock stopped, so each timed lookup meets unsorted records
    // and pays for the sort.
    make_database(dir, 100000);
    state.ResumeTiming();
    toss::DupeDatabase db;
    db.open(ctx);
    benchmark::DoNotOptimize(db.is_dupe(ctx, area, "f0000001.zip"));
    db.close();
  }
}

void BM_Append(benchmark::State& state) {
  std::string dir = bench_dir();
  Quiet quiet;
  core::Context ctx;
  ctx.work_path = dir;
  ctx.reporter = &quiet;
  core::AreaRecord area = checked_area();
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass starts without a file, so the number of records depends on the argument alone and
    // not on earlier passes.
    host::remove_file(dir + "dupefile.dat");
    toss::DupeDatabase db;
    db.open(ctx);
    state.ResumeTiming();
    for (int64_t i = 0; i < state.range(0); ++i) db.add(ctx, area, "some.zip", true);
    db.close();
  }
  // Hands the record count to the library, which fits the times of the three sizes to a straight
  // line. A large error in that fit means the growth is not linear.
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_FirstLookupIn100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Append)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_MAIN();
