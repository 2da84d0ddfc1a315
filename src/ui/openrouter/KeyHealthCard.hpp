#pragma once

#include <vector>

#include "ui/design/CardSurface.hpp"
#include "ui/openrouter/ApiKeysModel.hpp"

namespace tallyglass {

class TextView;

// The API keys page's verdict: a status chip with a title and a line of
// explanation, four count tiles and up to six issue rows.
class KeyHealthCard : public CardSurface {
    Q_OBJECT
public:
    explicit KeyHealthCard(const KeyHealthLook& look, QWidget* parent = nullptr);

    [[nodiscard]] TextView* titleView() const { return m_title; }
    [[nodiscard]] TextView* messageView() const { return m_message; }
    [[nodiscard]] const std::vector<QWidget*>& issueRows() const { return m_rows; }
    [[nodiscard]] const std::vector<QWidget*>& tiles() const { return m_tiles; }
    // Each tile's value, in the order of the tiles.
    [[nodiscard]] const std::vector<TextView*>& tileValues() const { return m_tileValues; }

private:
    TextView* m_title;
    TextView* m_message;
    std::vector<QWidget*> m_tiles;
    std::vector<TextView*> m_tileValues;
    std::vector<QWidget*> m_rows;
};

}  // namespace tallyglass
