/*
 * Lays out one group of settings as a vertical stack of header row, card and footer note. The
 * constructor builds the whole stack once and hides the header and footer while they have no text.
 * Later calls append rows to the card's two-column grid, in the order they are made, or change
 * what the header and footer show.
 */
#include "ui/settings/SettingsSectionFrame.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/design/CardSurface.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

SettingsSectionFrame::SettingsSectionFrame(const QString& header, QWidget* parent)
    : QWidget(parent),
      m_header(new TextView(header, styleFont(TextStyle::headline), SystemColors::primaryLabel, this)),
      m_headerRow(new QHBoxLayout),
      m_card(new CardSurface(12, 14, this)),
      m_rows(new QGridLayout),
      m_footer(new TextView({}, styleFont(TextStyle::caption), SystemColors::secondaryLabel, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_headerRow->setContentsMargins(4, 0, 4, 0);
    m_headerRow->addWidget(m_header, 1);
    layout->addLayout(m_headerRow);
    m_header->setVisible(!header.isEmpty());
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setHorizontalSpacing(16);
    m_rows->setVerticalSpacing(10);
    // The second column takes the spare width, so the labels keep to their own width.
    m_rows->setColumnStretch(1, 1);
    auto* rows = new QWidget(m_card);
    rows->setLayout(m_rows);
    m_card->contentLayout()->addWidget(rows);
    layout->addWidget(m_card);
    m_footer->setWrapping(true);
    m_footer->setContentsMargins(4, 0, 4, 0);
    m_footer->hide();
    layout->addWidget(m_footer);
}

void SettingsSectionFrame::addRow(const QString& label, QWidget* content, bool fills)
{
    // An empty QGridLayout already reports one row, so the first row lands at index 1 and each
    // later call gets the next free index.
    const int row = m_rows->rowCount();
    auto* title = new TextView(label, styleFont(TextStyle::body), SystemColors::primaryLabel, this);
    m_rows->addWidget(title, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (fills) {
        m_rows->addWidget(content, row, 1, Qt::AlignVCenter);
    } else {
        // With a horizontal alignment the content keeps its preferred width at the trailing edge;
        // without one, as above, the grid stretches it across the column.
        m_rows->addWidget(content, row, 1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void SettingsSectionFrame::addFullRow(QWidget* content)
{
    m_rows->addWidget(content, m_rows->rowCount(), 0, 1, 2);
}

void SettingsSectionFrame::setHeaderAccessory(QWidget* accessory)
{
    // An untitled section hides its header, but the header carries the row's stretch: shown again,
    // even empty, it pushes the accessory to the trailing end.
    m_header->show();
    m_headerRow->addWidget(accessory, 0, Qt::AlignVCenter);
}

TextView* SettingsSectionFrame::setFooter(const QString& text)
{
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
    return m_footer;
}

}  // namespace tallyglass
