// Writing the outgoing TIC for one recipient: the 25 known keywords in their order (our own From,
// To, Path and SeenBy lines, the incoming lines we pass on), then every incoming line of an
// unknown keyword, with CR LF line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.h"
#include "tambrl/toss/seenby.h"
#include "tambrl/toss/tic.h"

namespace toss {

// Writes the TIC at path for the recipient. now is the present time for our Path line. seenbys
// may be null (SeenBys are then written by the plain writer). 0 on success; 1 when the file
// cannot be created or written (reported; a partly written file is removed).
int write_tic(core::Context& ctx, std::string_view path, const TicRecord& record,
              const core::AreaRecord& area, const core::UserRecord& recipient, TransferMode mode,
              SeenbyBuffer* seenbys, int64_t now);
// The same at the present time.
int write_tic(core::Context& ctx, std::string_view path, const TicRecord& record,
              const core::AreaRecord& area, const core::UserRecord& recipient, TransferMode mode,
              SeenbyBuffer* seenbys);

// The text of the outgoing TIC with LF line ends (write_tic turns them into CR LF).
std::string make_tic_text(core::Context& ctx, const TicRecord& record, const core::AreaRecord& area,
                          const core::UserRecord& recipient, TransferMode mode, SeenbyBuffer* seenbys,
                          int64_t now);

// English time texts in local time. The Date line's text: "Thu Jul 21 12:00:00 1994" (day of month
// blank-padded to two places). The Path line's: "Thu Jul 07 12:00:00 1994 CEST" (zero-padded, with
// the time-zone abbreviation; "UTC" when the local time setting names none).
std::string english_date_text(int64_t seconds);
std::string english_path_time(int64_t seconds);

}  // namespace toss
