#pragma once

#include <cstddef>

#include "store/PersistedMonitorState.hpp"

namespace tallyglass {

// The most the state keeps of each list, so that the largest state it can hold
// is a known size that the state file's read cap stays above.
namespace stateBounds {

// The key list page lists at most this many keys: those that need attention
// first, then the ones that spend the most. Sums over every key are kept
// beside them.
inline constexpr std::size_t apiKeys = 1000;

}  // namespace stateBounds

}  // namespace tallyglass
