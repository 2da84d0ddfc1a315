/*
 * Checks how free-form model identifiers are mapped to a brand, and how brands are written and
 * read as text. One test runs a table of identifiers through resolveModelBrand, where an empty
 * optional means that no brand was recognised. The other walks allModelBrands and sends its
 * entries through the raw text and JSON conversions and back, so the two spellings cannot drift
 * apart.
 */
#include "core/providers/ModelBrand.hpp"

#include <gtest/gtest.h>

#include "core/model/Json.hpp"

namespace tallyglass {
namespace {

TEST(ModelBrand, ResolvesIdentifiers)
{
    struct Case {
        const char* id;
        std::optional<ModelBrand> brand;
    };
    // A known vendor before the slash beats the model name, so openai/whatever-llama is openai,
    // while an unknown vendor such as nousresearch leaves the name to decide. Blanks around the
    // text, the Unicode ones included, and letter case make no difference. The name pro1 ends in
    // o1 but must not match it.
    const Case cases[] = {
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"  Anthropic/Claude-3 \n", ModelBrand::claude},
        {"\u00A0Google/Gemini-2.5-Pro\u2003", ModelBrand::gemini},
        {"google/gemma-2", ModelBrand::gemini},
        {"gemma-7b", ModelBrand::gemini},
        {"meta-llama/llama-3", ModelBrand::meta},
        {"llama-3-70b", ModelBrand::meta},
        {"openai/whatever-llama", ModelBrand::openai},
        {"x-ai/anything", ModelBrand::grok},
        {"xai/grok-2", ModelBrand::grok},
        {"openrouter/auto", ModelBrand::openrouter},
        {"nousresearch/hermes-llama", ModelBrand::meta},
        {"some-vendor/o3-pro", ModelBrand::openai},
        {"o4-mini", ModelBrand::openai},
        {"o1", ModelBrand::openai},
        {"pro1", std::nullopt},
        {"claude-gpt-hybrid", ModelBrand::claude},
        {"cohere/command-r", ModelBrand::cohere},
        {"command-r-plus", ModelBrand::cohere},
        {"sonar-pro", ModelBrand::perplexity},
        {"qwq-32b", ModelBrand::qwen},
        {"mistralai/", ModelBrand::mistral},
        {"/mistralai", ModelBrand::mistral},
        {"//mistral//x", ModelBrand::mistral},
        {"codestral-latest", ModelBrand::mistral},
        {"deepseek-chat", ModelBrand::deepseek},
        {"GPT-5-Codex", ModelBrand::openai},
        {"gpt-4o-mini", ModelBrand::openai},
        {"phi-3", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveModelBrand(c.id), c.brand) << '"' << c.id << '"';
    }
}

TEST(ModelBrand, RawValuesAndJson)
{
    ASSERT_EQ(allModelBrands.size(), 11U);
    EXPECT_EQ(allModelBrands.front(), ModelBrand::openai);
    EXPECT_EQ(allModelBrands.back(), ModelBrand::openrouter);
    for (const ModelBrand brand : allModelBrands) {
        EXPECT_EQ(modelBrandFromRaw(rawValue(brand)), brand);
        EXPECT_EQ(json::decode<ModelBrand>(json::encode(brand)), brand);
    }
    // Raw values are matched exactly, unlike identifiers, where GPT-5-Codex resolves whatever its
    // case.
    EXPECT_FALSE(modelBrandFromRaw("OpenAI"));
    EXPECT_THROW((void)decodeJson<ModelBrand>(R"("anthropic")"), DecodingError);
}

}  // namespace
}  // namespace tallyglass
