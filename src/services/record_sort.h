// For the tests only: how deep SortRecords recursed in its last call, so
// that a test can measure the bound on its recursion (log2 of the count)
// for any order. No part of the services' contract in services.h, and the
// editor never calls it. A counter kept by the sort is the plainest way to
// measure the depth: it costs the program a few instructions per call,
// where reading the stack would need help from each platform.
#pragma once

#include <stdint.h>

// The most nested SortRange calls of the last SortRecords that sorted
// anything (the first partition counts 1).
uint16_t DeepestSortRecursion();
