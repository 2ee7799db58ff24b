// What SortRecords tells about its last call, for the tests of its bounds.
#pragma once

#include <stdint.h>

// The most nested SortRange calls of the last SortRecords that sorted
// anything (the first partition counts 1).
uint16_t DeepestSortRecursion();
