// The state of one program run: work path, configuration, the loaded/changed flags of the stored
// kinds, where messages go and the time spent in child programs. Owned by main and passed by
// reference; tests build their own.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/config_ext.h"
#include "core/records.h"
#include "core/reporter.h"

namespace core {

enum StoredKind { kKindConfig = 0, kKindGroups, kKindAreas, kKindUsers, kKindUserAreas, kKindCount };

struct KindFlags {
  bool loaded[kKindCount] = {};
  bool changed[kKindCount] = {};
};

// A reporter that only prints on the screen (before the log is open, and in tests).
class ScreenReporter : public Reporter {
 public:
  void message(int level, std::string_view text) override;
};

// The words of the account lines for links made and removed: tambrl writes "Linked" and
// "Unlinked", the setup program "LinkedBySysop" and "UnlinkedBySysop".
struct AccountWords {
  const char* linked = "Linked";
  const char* unlinked = "Unlinked";
};

struct Context {
  std::string work_path;  // DOS form, lower case, ending with a backslash
  SystemConfig config{};
  ConfigExtension config_ext{};  // the Linux extension block after the record
  KindFlags flags;
  // The lists of the record files, in their orders: groups by description and areas by name
  // (both without regard to case), users by first address.
  std::vector<GroupRecord> groups;
  std::vector<AreaRecord> areas;
  std::vector<UserRecord> users;
  AccountWords account_words;
  Reporter* reporter = nullptr;   // null: the screen
  double external_seconds = 0;    // time spent in archivers and other child programs
  bool run_failed = false;        // part of the run's work failed (reported): the exit code is 2
};

// Formats and passes the message to the context's reporter at the level.
void log_msg(Context& ctx, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void log_text(Context& ctx, int level, std::string_view text);

}  // namespace core
