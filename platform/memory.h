// The memory the system could still give the program (a diagnostic only).
#pragma once

#include <cstdint>

namespace host {

// Bytes of memory available to new allocations, 0 when it cannot be told.
uint64_t free_memory();

}  // namespace host
