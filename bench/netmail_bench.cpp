// Numbering netmail: creating messages in a directory that already holds many must not list the
// directory for every new message, so the cost per message stays flat as the directory grows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/context.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tambrl/netmail/netmail_store.h"

namespace {

class Quiet : public core::Reporter {
 public:
  void message(int, std::string_view) override {}
};

std::string fresh_dir(int existing) {
  const char* base = std::getenv("BENCH_FILE_DIR");
  std::string dir = host::import_path(std::string(base && *base ? base : "/tmp") + "/tambrl-netmail-bench/");
  host::make_directory(dir);
  std::vector<host::DirEntry> entries;
  host::list_directory(dir, entries);
  for (const auto& e : entries) host::remove_file(dir + e.name);
  for (int i = 1; i <= existing; ++i) host::write_file_atomic(dir + std::to_string(i) + ".msg", "x");
  return dir;
}

// 1,000 messages created and published after `existing` messages already in the directory.
void BM_CreateMessages(benchmark::State& state) {
  Quiet quiet;
  core::Context ctx;
  ctx.reporter = &quiet;
  for (auto _ : state) {
    state.PauseTiming();
    std::string dir = fresh_dir(static_cast<int>(state.range(0)));
    netmail::netmail_forget_numbers();
    state.ResumeTiming();
    for (int i = 0; i < 1000; ++i) {
      auto m = netmail::netmail_create(ctx, dir, "Tambrelux", "Sysop", "x", {}, {2, 240, 5, 0}, 0, 0, 12000);
      netmail::netmail_printf(ctx, m, "Text %d\r\n", i);
      netmail::netmail_close(ctx, m);
    }
  }
}

}  // namespace

BENCHMARK(BM_CreateMessages)->Arg(0)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
