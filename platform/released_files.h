// Files the host layer deletes or replaces give their blocks back to the file system when the
// last reference to them goes. On a file system that tells the device about every freed block
// at once (mounted with online discard) that waits for the device, often longer than all the
// rest of the work on the file. The host layer therefore holds a reference (an O_PATH
// descriptor) across the deletion and lets a second thread drop it: the name is gone at once,
// the blocks follow in the background.
#pragma once

#include <string>
#include <sys/stat.h>

namespace host::released {

// A reference to the file at host path `path`, to be taken just before it is deleted or
// replaced; -1 when holding it is not worth it (no blocks to give back) or not possible.
// `known` is the lstat of the path when the caller has it, else null.
int hold(const std::string& path, const struct stat* known);
// Drops a reference taken by hold (after the deletion or replacement) in the second thread, or
// here when that thread cannot be had or is far behind. -1 is ignored. The thread takes them in
// small batches; what is left at the end of the program the kernel drops.
void let_go(int fd);
// Waits until every reference handed over has been dropped (for tests and the end of a run).
void wait_until_done();

}  // namespace host::released
