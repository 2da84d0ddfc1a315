/*
 * Provides fixed JSON replies as raw string literals, each wrapping its payload in "data". Line
 * breaks inside them fall between members, where JSON allows whitespace.
 */
#pragma once

// Small valid OpenRouter response bodies shared by the client and refresh tests.
namespace tallyglass::test {

// "limit" is null while "limit_remaining" is a number, and whole and fractional amounts are mixed,
// so a reader has to accept all three forms.
inline constexpr const char* keyBody = R"({"data":{"label":"sk-or-v1-abc...xyz","limit":null,
  "limit_remaining":12.5,"include_byok_in_limit":false,"usage":7.5,"usage_daily":1.5,"usage_weekly":3,
  "usage_monthly":6,"byok_usage":0,"byok_usage_daily":0.25,"byok_usage_weekly":0,"byok_usage_monthly":0.5,
  "is_free_tier":false}})";

inline constexpr const char* creditsBody = R"({"data":{"total_credits":100,"total_usage":42.5}})";

inline constexpr const char* activityBody = R"({"data":[{"byok_usage_inference":0,"completion_tokens":10,
  "date":"2026-12-14","endpoint_id":"e1","model":"openai/gpt-4o","prompt_tokens":20,"provider_name":"OpenAI",
  "reasoning_tokens":0,"requests":2,"usage":0.5}]})";

inline constexpr const char* keysBody = R"({"data":[{"hash":"h1","label":"sk-or-v1-a","disabled":true,"usage":1,
  "usage_daily":0,"usage_weekly":0,"usage_monthly":1,"byok_usage":0,"byok_usage_daily":0,"byok_usage_weekly":0,
  "byok_usage_monthly":0}]})";

// Prices are JSON strings here, unlike the numeric amounts in the other bodies.
inline constexpr const char* modelsBody = R"({"data":[{"id":"openai/gpt-4o","name":"GPT-4o",
  "pricing":{"prompt":"0.0000025","completion":"0.00001"}}]})";

}  // namespace tallyglass::test
