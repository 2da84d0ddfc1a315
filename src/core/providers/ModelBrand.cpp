/*
 * Translates between model identifiers, brands and the brands' text forms. An identifier is first
 * normalised, then its leading path piece is compared with a table of vendors, and only when that
 * fails is the whole text searched for keywords. The first hit wins in both stages. Reading a
 * brand back from text walks the list of brands through the same switch that writes them, so the
 * two directions agree.
 */
#include "core/providers/ModelBrand.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/model/TextNormalization.hpp"

namespace tallyglass {

namespace {

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [text](std::string_view n) { return text.find(n) != std::string_view::npos; });
}

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [text](std::string_view p) { return text.starts_with(p); });
}

// The first non-empty piece between slashes.
std::string_view vendorOf(std::string_view id)
{
    // Empty pieces are skipped: in "//openai/gpt" end equals start at 0 and again at 1, and the
    // third round yields "openai". Text without a slash comes back whole, and slashes alone give
    // an empty view. The result points into id and must not outlive it.
    std::size_t start = 0;
    while (start < id.size()) {
        const std::size_t slash = id.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? id.size() : slash;
        if (end > start) {
            return id.substr(start, end - start);
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

std::string_view rawValue(ModelBrand brand)
{
    switch (brand) {
    case ModelBrand::openai:
        return "openai";
    case ModelBrand::claude:
        return "claude";
    case ModelBrand::gemini:
        return "gemini";
    case ModelBrand::deepseek:
        return "deepseek";
    case ModelBrand::meta:
        return "meta";
    case ModelBrand::mistral:
        return "mistral";
    case ModelBrand::grok:
        return "grok";
    case ModelBrand::qwen:
        return "qwen";
    case ModelBrand::perplexity:
        return "perplexity";
    case ModelBrand::cohere:
        return "cohere";
    case ModelBrand::openrouter:
        return "openrouter";
    }
    // Reached only by a value that is none of the enumerators, for example one cast from an
    // integer.
    return {};
}

std::optional<ModelBrand> modelBrandFromRaw(std::string_view raw)
{
    for (const ModelBrand brand : allModelBrands) {
        if (rawValue(brand) == raw) {
            return brand;
        }
    }
    return std::nullopt;
}

std::optional<ModelBrand> resolveModelBrand(std::string_view modelID)
{
    // The vendor names and keywords below are all lower case, so the comparison depends on this
    // step. The string also owns the characters that vendor points into.
    const std::string id = lowercased(trimmingWhitespaceAndNewlines(modelID));
    if (id.empty()) {
        return std::nullopt;
    }

    static constexpr std::pair<std::string_view, ModelBrand> vendors[] = {
        {"openai", ModelBrand::openai},     {"anthropic", ModelBrand::claude},
        {"google", ModelBrand::gemini},     {"deepseek", ModelBrand::deepseek},
        {"meta-llama", ModelBrand::meta},   {"meta", ModelBrand::meta},
        {"mistralai", ModelBrand::mistral}, {"mistral", ModelBrand::mistral},
        {"x-ai", ModelBrand::grok},         {"xai", ModelBrand::grok},
        {"qwen", ModelBrand::qwen},         {"perplexity", ModelBrand::perplexity},
        {"cohere", ModelBrand::cohere},     {"openrouter", ModelBrand::openrouter},
    };
    const std::string_view vendor = vendorOf(id);
    for (const auto& [name, brand] : vendors) {
        if (vendor == name) {
            return brand;
        }
    }

    // The order of these tests decides names that carry two keywords:
    // "deepseek-r1-distill-llama-70b" is deepseek because that test runs before the one for
    // "llama".
    if (containsAny(id, {"claude", "anthropic"})) {
        return ModelBrand::claude;
    }
    if (containsAny(id, {"gemini", "gemma"})) {
        return ModelBrand::gemini;
    }
    if (containsAny(id, {"deepseek"})) {
        return ModelBrand::deepseek;
    }
    // Two characters such as "o1" turn up inside unrelated words, so they count only at the start
    // or right after a slash: "acme/o3-mini" matches, "foo1" does not.
    if (containsAny(id, {"gpt", "codex", "/o1", "/o3", "/o4", "chatgpt"}) || startsWithAny(id, {"o1", "o3", "o4"})) {
        return ModelBrand::openai;
    }
    if (containsAny(id, {"llama"})) {
        return ModelBrand::meta;
    }
    if (containsAny(id, {"mistral", "mixtral", "codestral", "pixtral"})) {
        return ModelBrand::mistral;
    }
    if (containsAny(id, {"grok"})) {
        return ModelBrand::grok;
    }
    if (containsAny(id, {"qwen", "qwq"})) {
        return ModelBrand::qwen;
    }
    if (containsAny(id, {"sonar", "perplexity"})) {
        return ModelBrand::perplexity;
    }
    if (containsAny(id, {"command-", "cohere"})) {
        return ModelBrand::cohere;
    }
    if (containsAny(id, {"openrouter"})) {
        return ModelBrand::openrouter;
    }
    return std::nullopt;
}

}  // namespace tallyglass
