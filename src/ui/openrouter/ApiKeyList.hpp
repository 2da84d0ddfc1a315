#pragma once

#include <functional>
#include <vector>

#include "ui/design/CardSurface.hpp"
#include "ui/openrouter/ApiKeysModel.hpp"

class QMenu;

namespace tallyglass {

class CapsuleBar;
class SegmentedControl;
class TextView;

// One key: status chip, name and pill, spend or limit bar with a line of
// figures, and what is left of its limit. Its context menu copies the name.
// Every row is as tall as one with a pill, whether it has one or not.
class ApiKeyRow : public QWidget {
    Q_OBJECT
public:
    ApiKeyRow(const ApiKeyRowLook& look, QWidget* parent = nullptr);
    [[nodiscard]] const ApiKeyRowLook& look() const { return m_look; }
    // The context menu as it opens at a right click.
    [[nodiscard]] QMenu* makeContextMenu();
    [[nodiscard]] CapsuleBar* bar() const { return m_bar; }
    // What the row needs beside its bar, at the natural width of its figures.
    [[nodiscard]] int widthBesideBar() const;

private:
    ApiKeyRowLook m_look;
    CapsuleBar* m_bar;
    TextView* m_metadata;
    QWidget* m_remaining;
};

// The "All keys" card: a filter of all, active or problem keys, the page's
// search, one row per key and the reason when nothing can be listed.
class ApiKeyList : public CardSurface {
    Q_OBJECT
public:
    ApiKeyList(const ApiKeyListInput& input, APIKeyFilter filter, std::function<void(APIKeyFilter)> onFilter,
               QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<ApiKeyRow*>& rows() const { return m_rows; }
    // None while there are no keys at all.
    [[nodiscard]] SegmentedControl* filterControl() const { return m_filter; }
    [[nodiscard]] TextView* countView() const { return m_count; }
    // The empty state's message, when one is shown.
    [[nodiscard]] TextView* emptyMessageView() const { return m_emptyMessage; }
    // How many keys of the account's it shows, when that is not all of them.
    [[nodiscard]] TextView* shownNoteView() const { return m_shownNote; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One length for every row's bar: the longest that leaves each row's
    // figures whole, at most 220.
    void shareBarLength(int rowWidth);

    std::vector<ApiKeyRow*> m_rows;
    SegmentedControl* m_filter = nullptr;
    TextView* m_count = nullptr;
    TextView* m_emptyMessage = nullptr;
    TextView* m_shownNote = nullptr;
};

}  // namespace tallyglass
