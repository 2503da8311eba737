#pragma once
// A number that moves whenever the data file may hold another document than before: a local
// write, a sync replacement, or a write by another process. A sync job notes it when it starts
// and drops what it fetched when the number moved meanwhile, so that no save is undone by it.

#include <cstdint>

// The current generation. Cheap: one stat of the data file.
std::uint64_t bvStoreGeneration();
