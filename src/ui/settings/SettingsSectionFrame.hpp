#pragma once

#include <QWidget>

class QGridLayout;
class QHBoxLayout;

namespace tallyglass {

class CardSurface;
class TextView;

// One section of a grouped settings form: a header above, rows on a card and
// an optional footer note below.
class SettingsSectionFrame : public QWidget {
    Q_OBJECT
public:
    // An empty header leaves the section untitled.
    explicit SettingsSectionFrame(const QString& header, QWidget* parent = nullptr);

    // A row with its label at the leading edge and the content at the trailing
    // one; content that fills takes all the width after the label.
    void addRow(const QString& label, QWidget* content, bool fills = false);
    // A row the content fills.
    void addFullRow(QWidget* content);
    // A widget at the trailing end of the header row (a button).
    void setHeaderAccessory(QWidget* accessory);
    // The footer note; an empty text hides it.
    TextView* setFooter(const QString& text);

    [[nodiscard]] TextView* headerView() const { return m_header; }
    [[nodiscard]] TextView* footerView() const { return m_footer; }

private:
    TextView* m_header;
    QHBoxLayout* m_headerRow;
    CardSurface* m_card;
    QGridLayout* m_rows;
    TextView* m_footer;
};

}  // namespace tallyglass
