// Test-only view of the core's heap: the core allocates only with the
// non-throwing new, which this support library replaces so that a test can
// count the blocks still live and make an allocation fail.
#pragma once

#include <cstddef>

namespace velko::testing {

// Blocks from the non-throwing new that have not been freed.
size_t LiveNothrowBlocks();
// The next `successes` non-throwing allocations succeed, the one after fails
// (and every later one succeeds again).
void FailNothrowAllocationAfter(size_t successes);
void StopFailingAllocations();

}  // namespace velko::testing
