#include "core/model/Json.hpp"

namespace tallyglass::json {

Json parse(std::string_view text)
{
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        // Syntax errors, and numbers too large for a double, which the parser
        // reports as out of range.
        throw DecodingError({}, std::string{"The data isn't valid JSON: "} + e.what());
    }
}

}  // namespace tallyglass::json
