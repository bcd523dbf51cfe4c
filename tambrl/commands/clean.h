// The CLEAN command: housekeeping after the mailer has sent its files. It collects the file
// attaches of the netmail directory and then, per option, removes attach messages whose files
// are all gone (/m), deletes TICs in the outbound (/t) and files in the passthru hold (/p) that no
// attach names any more, and trims the duplicate database (/d). Without options it only reports.
//
// CLEAN deletes only two kinds of file: a message of the netmail directory (by the name it was
// listed under) and an entry listed in the outbound or the passthru directory. A subject word
// is only ever compared with those names and tested for existence; it is never used as the path
// of a deletion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

namespace commands {

// Option bits.
enum CleanOption : unsigned {
  kCleanPassthru = 0x01,  // /p sent passthrough files
  kCleanTics = 0x02,      // /t sent TICs
  kCleanMessages = 0x04,  // /m messages whose files are all missing
  kCleanDupes = 0x08,     // /d duplicate database
  kCleanAll = 0xFF,       // /a
};

// The size the attach table is first made for: the 1000 attaches the 16-bit program could hold.
// The table grows beyond it when the netmail directory holds more.
inline constexpr std::size_t kMaxMail = 1000;

// One file named by a file-attach message.
struct AttachEntry {
  uint32_t message = 0;      // the number at the start of the message's file name
  std::string message_name;  // the message's file name in the netmail directory
  std::string path;          // the subject word, lower case, at most 71 characters
  bool exists = false;       // whether the path existed while scanning
};

// Option bits out; 0, or 1 after an invalid option (logged).
int parse_clean_options(core::Context& ctx, const std::vector<std::string>& params,
                        unsigned& options);

// Fills the table with the attaches of the netmail directory, in the order of the message numbers
// and, within a message, of the words of its subject. 0, or 1 on failure (reported).
int scan_netpath(core::Context& ctx, std::vector<AttachEntry>& table);

// Reports, and with remove deletes, the messages none of whose files exists.
void check_missing_attaches(core::Context& ctx, const std::vector<AttachEntry>& table, bool remove);

// Reports, and with remove deletes, the files of the directory that no attach and no flow file
// (in_flow_files: the waiting paths) names: TICs and
// TIC bundles in the outbound pass, every other file in the passthrough pass. 0, or 1 when the
// directory cannot be listed (reported).
int delete_sent_files(core::Context& ctx, const std::vector<AttachEntry>& table,
                      const std::vector<std::string>& in_flow_files, std::string_view directory,
                      bool remove, const char* kind, bool passthrough);

// The handler of the command word CLEAN. 0, or 1 after an invalid option, a lack of memory or a
// failed netmail scan.
int clean_command(core::Context& ctx, const std::vector<std::string>& params);

}  // namespace commands
