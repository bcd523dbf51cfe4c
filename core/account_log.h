// The account file of a linked system ("<accounts><account_name>.acc"): one line for every link
// made or removed and every file sent or received.
#pragma once

#include "core/context.h"

namespace core {

// The reason words of "Sent" lines: FORWARD, LOCALHATCH, NEWFILEHATCH, RESCAN; "???" otherwise.
const char* transfer_reason_word(int mode);

// Appends "<word> <time>, <name>@<address>, " and the formatted text as one line. A new file
// first gets an "AlreadyLinked" line for every link the user has. A user without account name
// has no file. 0, or 1 when the file could not be written (reported).
int account_log(Context& ctx, const UserRecord& user, int address_index, const char* word,
                const char* format, ...) __attribute__((format(printf, 5, 6)));

}  // namespace core
