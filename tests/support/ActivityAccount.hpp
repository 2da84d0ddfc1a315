#pragma once

// An account's activity as the activity endpoint lists it, of any size.
// Header-only, so that the state benchmark, which builds without the test
// helpers, bounds the very rows the tests bound.

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/OpenRouterRecords.hpp"

namespace tallyglass::test {

// `models` models, each served through `endpoints` endpoints that spread over
// `providers` providers, for the thirty days of November 2026, with figures as
// an account of that size gives them: they differ from row to row from
// `firstSeed` on.
inline std::vector<OpenRouterActivityItem> activityAccount(int models, int providers, int endpoints,
                                                           std::int64_t firstSeed = 0)
{
    std::vector<OpenRouterActivityItem> rows;
    std::int64_t seed = firstSeed;
    for (int day = 1; day <= 30; ++day) {
        const std::string date = "2026-11-" + std::string{day < 10 ? "0" : ""} + std::to_string(day) + " 00:00:00";
        for (int model = 0; model < models; ++model) {
            for (int endpoint = 0; endpoint < endpoints; ++endpoint) {
                ++seed;
                OpenRouterActivityItem r;
                r.date = date;
                r.model = "vendor" + std::to_string(model % 40) + "/model-" + std::to_string(model);
                r.providerName = "Provider " + std::to_string((endpoint + model) % providers);
                r.endpointID = "endpoint-" + std::to_string(model) + "-" + std::to_string(endpoint);
                r.usage = static_cast<double>((seed * 7919) % 1000) / 100;
                r.byokUsageInference = seed % 5 == 0 ? 0.25 : 0;
                r.promptTokens = (seed * 31) % 50000;
                r.completionTokens = (seed * 17) % 9000;
                r.reasoningTokens = seed % 4 == 0 ? (seed * 13) % 7000 : 0;
                r.requests = 1 + seed % 9;
                rows.push_back(r);
            }
        }
    }
    return rows;
}

}  // namespace tallyglass::test
