#include "tambrl/toss/toss_state.h"

#include <new>

#include "core/errors.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "tambrl/toss/compress_tics.h"
#include "tambrl/toss/flow_files.h"
#include "tambrl/toss/import.h"

namespace toss {

void open_journal(core::Context& ctx, Journal& journal) {
  if (journal.is_open()) return;
  journal.open(ctx);
  const long last = journal.last_tic_counter();
  if (last < 0) return;
  // The counter was not saved by the killed run: names it drew may be in bundles still waiting
  // for the mailer, where a TIC of the same name would take their place.
  const uint32_t next = (static_cast<uint32_t>(last) + 1) & 0xFFFFFFu;
  const uint32_t ahead = (next - ctx.config.tic_counter) & 0xFFFFFFu;
  if (ahead != 0 && ahead < 0x800000u) {
    ctx.config.tic_counter = next;
    ctx.flags.changed[core::kKindConfig] = true;
  }
}

int open_toss(core::Context& ctx, TossState& state, TransferMode mode) {
  state.counters = TossCounters{};
  state.mode = mode;
  open_journal(ctx, state.journal);
  // Lines a busy mailer kept from an earlier run go first.
  if (flow_files_used(ctx)) send_pending_lines(ctx);
  if (mode == RESCAN) return 0;
  if (!state.dupes.is_open() && state.dupes.open(ctx) != 0) {
    core::report_path_error(ctx, core::kCannotOpen, "duperecs");
    ctx.run_failed = true;
    return 1;
  }
  state.seenbys.reset(new (std::nothrow) SeenbyBuffer);
  if (state.seenbys) {
    try {
      state.seenbys->entries.reserve(kSeenbyCapacity);
    } catch (const std::bad_alloc&) {
      state.seenbys.reset();
    }
  }
  if (!state.seenbys) core::report_error(ctx, core::kOutOfMemory, "open_toss(): Seenby buffer");
  // Forwards an earlier hatch could not make go first.
  resend_hatched(ctx, state);
  return 0;
}

void close_toss(core::Context& ctx, TossState& state, TransferMode mode) {
  compress_tics(ctx, state.journal);
  state.journal.close(ctx);
  core::SystemConfig& c = ctx.config;
  const uint32_t now = static_cast<uint32_t>(host::now());
  if (c.stats_since == 0) c.stats_since = now;
  c.stats_last = now;
  const TossCounters& n = state.counters;
  c.total_imported = static_cast<uint16_t>(c.total_imported + n.imported);
  c.total_exported = static_cast<uint16_t>(c.total_exported + n.exported);
  c.total_passthru = static_cast<uint16_t>(c.total_passthru + n.passthru);
  c.total_bytes_in += n.bytes_in;
  c.total_bytes_out += n.bytes_out;
  ctx.flags.changed[core::kKindConfig] = true;
  if (mode != RESCAN) {
    state.dupes.close();
    state.seenbys.reset();
  }
}

void print_toss_statistics(core::Context& ctx, const TossCounters& n, int64_t elapsed,
                           unsigned tics) {
  core::log_msg(ctx, 0, "TICs    : %7u     Import  : %7u  Export  : %7u", tics,
                unsigned{n.imported}, unsigned{n.exported});
  core::log_msg(ctx, 0, "Passthru: %7u     Dupe    : %7u  Bad     : %7u", unsigned{n.passthru},
                unsigned{n.dupes}, unsigned{n.bad});
  // An elapsed time of 0 seconds gives the rates of one second rather than a division by zero.
  const double seconds = elapsed > 0 ? static_cast<double>(elapsed) : 1.0;
  core::log_msg(ctx, 0, "Tosszeit: %3i:%02i:%02i   TICs/Sek:  In: %.2f  Out: %.2f",
                static_cast<int>(elapsed / 3600), static_cast<int>(elapsed % 3600 / 60),
                static_cast<int>(elapsed % 60), n.imported / seconds, n.exported / seconds);
  core::log_msg(ctx, 0, "Inbound : %9lu b Outbound: %9lu b", static_cast<unsigned long>(n.bytes_in),
                static_cast<unsigned long>(n.bytes_out));
}

}  // namespace toss
