/*
 * Multiplies the system's count of available physical pages by the page size, giving 0 when either
 * query fails.
 */
#include "platform/memory.h"

#include <unistd.h>

namespace host {

uint64_t free_memory() {
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

}  // namespace host
