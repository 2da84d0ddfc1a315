#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/Dates.hpp"

namespace tallyglass {

// A usage-limit window as a reader finds it in a tool's files.
struct RateWindowReading {
    std::string label;
    double usedPercent = 0;
    std::int64_t windowMinutes = 0;
    std::optional<Instant> resetsAt;

    bool operator==(const RateWindowReading&) const = default;
};

}  // namespace tallyglass
