#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tallyglass {

template <typename E> struct EnumRaw;

// The brands that have a logo and a tint of their own.
enum class ModelBrand {
    openai,
    claude,
    gemini,
    deepseek,
    meta,
    mistral,
    grok,
    qwen,
    perplexity,
    cohere,
    openrouter,
};

inline constexpr std::array<ModelBrand, 11> allModelBrands{
    ModelBrand::openai,     ModelBrand::claude,  ModelBrand::gemini,     ModelBrand::deepseek,
    ModelBrand::meta,       ModelBrand::mistral, ModelBrand::grok,       ModelBrand::qwen,
    ModelBrand::perplexity, ModelBrand::cohere,  ModelBrand::openrouter,
};

[[nodiscard]] std::string_view rawValue(ModelBrand brand);
// Exact, case-sensitive match of a raw value.
[[nodiscard]] std::optional<ModelBrand> modelBrandFromRaw(std::string_view raw);

// The brand of any model identifier: a vendor prefix first ("anthropic/..."),
// then keywords on the whole identifier; none when nothing fits.
[[nodiscard]] std::optional<ModelBrand> resolveModelBrand(std::string_view modelID);

template <> struct EnumRaw<ModelBrand> {
    static std::optional<ModelBrand> fromRaw(std::string_view raw) { return modelBrandFromRaw(raw); }
    static std::string_view toRaw(ModelBrand v) { return rawValue(v); }
};

}  // namespace tallyglass
