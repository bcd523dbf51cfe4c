#include "tambrl/toss/toss_driver.h"

#include "core/errors.h"
#include "core/record_files.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "tambrl/frontend/dispatcher.h"
#include "tambrl/toss/compress_tics.h"
#include "tambrl/toss/flow_files.h"
#include "tambrl/toss/inbound_scan.h"
#include "tambrl/toss/tic_checks.h"
#include "tambrl/toss/tic_reader.h"
#include "tambrl/toss/toss_state.h"

namespace toss {

void release_tics(core::Context& ctx, TicTable& table) {
  (void)ctx;  // records are whole objects here: nothing can fail to be fetched
  table.release();
}

int toss_command(core::Context& ctx, const std::vector<std::string>& params) {
  if (frontend::command_help(
          "■ TOSS\t\tKennt keine weiteren Parameter. Tosst eingehende Dateien und\n"
          "\t\troutet sie weiter.\n"_cp,
          params, 0) != 0) {
    return 1;
  }
  frontend::hold_run_lock(ctx);
  // A run after a mailer's session adds what it kept for the node, also with an empty inbound.
  if (flow_files_used(ctx)) send_pending_lines(ctx);
  core::log_msg(ctx, 2, "Scanne Inbound nach TICs \b");
  const int64_t start = host::now();
  TossState state;

  TicTable table;
  const unsigned count = scan_inbound(ctx, table);
  if (count == 0) {
    core::log_msg(ctx, 1, "Keine TICs gefunden - nichts zu tun!");
    if (Journal::holds_hatched(ctx)) {
      // Forwards of hatched files that an earlier run could not make are made now.
      toss_tics(ctx, state, table, 0);
      if (core::save_all(ctx) != 0) ctx.run_failed = true;
      return 0;
    }
    compress_tics(ctx);
    return 0;
  }
  core::log_msg(ctx, 2, "%u TICs gefunden.", count);
  read_tics(ctx, table, count);
  if (uint64_t free = host::free_memory(); free != 0) {
    core::log_msg(ctx, 2, "Verbleibender Speicher: %lu bytes\n", static_cast<unsigned long>(free));
  }
  core::log_msg(ctx, 2, "Tosse eingehende Dateien:");
  toss_tics(ctx, state, table, count);
  console::out("\n");

  core::log_msg(ctx, 2, "Räume auf."_cp);
  release_tics(ctx, table);
  if (core::save_all(ctx) != 0) ctx.run_failed = true;
  print_toss_statistics(ctx, state.counters, host::now() - start, count);
  return 0;
}

}  // namespace toss
