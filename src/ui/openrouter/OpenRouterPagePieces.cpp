#include "ui/openrouter/OpenRouterPagePieces.hpp"

#include <cmath>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardToolbar.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/Painting.hpp"

namespace tallyglass::orpages {

TintedPanel::TintedPanel(AdaptiveColor color, qreal opacity, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), m_color(color), m_opacity(opacity), m_cornerRadius(cornerRadius)
{
}

void TintedPanel::setFill(AdaptiveColor color, qreal opacity)
{
    m_color = color;
    m_opacity = opacity;
    update();
}

void TintedPanel::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), m_cornerRadius, m_color.resolved(m_opacity));
}

ToolbarSearch::ToolbarSearch(QWidget* page, const QString& prompt, std::function<void(const QString&)> onChange)
    : QObject(page), m_page(page), m_prompt(prompt), m_onChange(std::move(onChange))
{
    page->installEventFilter(this);
}

ToolbarSearch::~ToolbarSearch()
{
    detach();
}

bool ToolbarSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page) {
        if (event->type() == QEvent::Show) {
            if (std::exchange(m_startsEmpty, false) && !m_text.isEmpty()) {
                m_text.clear();
                if (m_onChange) {
                    m_onChange(m_text);
                }
            }
            attach();
        } else if (event->type() == QEvent::Hide) {
            m_startsEmpty = isInParkedPage(m_page);
            detach();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ToolbarSearch::attach()
{
    if (m_action) {
        return;
    }
    QWidget* window = m_page->window();
    if (window == nullptr || window == m_page) {
        return;
    }
    m_toolbar = window->findChild<DashboardToolbar*>();
    if (!m_toolbar) {
        return;
    }
    // The toolbar owns the field through its action; a new one is made each
    // time the page comes back, holding the text typed so far.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    // Room from the sidebar before it and from the symbols after it.
    row->setContentsMargins(12, 0, 12, 0);
    auto* field = new QLineEdit(holder);
    row->addWidget(field);
    field->setText(m_text);
    field->setPlaceholderText(m_prompt);
    field->setAccessibleName(m_prompt);
    field->setClearButtonEnabled(true);
    field->setMinimumWidth(160);
    field->setMaximumWidth(240);
    // As tall as the toolbar's symbols, so that the toolbar keeps its height
    // and its symbols their place on the pages with a field and without.
    if (const QToolButton* symbol = m_toolbar->button(ToolbarCommand::refresh)) {
        takeHeightOf(*symbol, *field);
    }
    QObject::connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_text = text;
        if (m_onChange) {
            m_onChange(text);
        }
    });
    m_field = field;
    m_action = m_toolbar->addPageItem(holder);
}

void ToolbarSearch::detach()
{
    if (m_action && m_toolbar) {
        m_toolbar->removeAction(m_action);
    }
    delete m_action;  // and with it the field
    m_action = nullptr;
    m_field = nullptr;
}

void copyPlainText(const QString& text)
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace tallyglass::orpages
