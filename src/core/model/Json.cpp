#include "core/model/Json.hpp"

namespace tallyglass::json {

Json parse(std::string_view text)
{
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        throw DecodingError({}, std::string{"The data isn't valid JSON: "} + e.what());
    }
}

}  // namespace tallyglass::json
