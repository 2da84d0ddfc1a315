#include "ui/openrouter/ApiKeysPage.hpp"

#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "ui/openrouter/ApiKeyList.hpp"
#include "ui/openrouter/KeyHealthCard.hpp"
#include "ui/openrouter/ModelBreakdownModel.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"

namespace tallyglass {

namespace {

const QString contentName = QStringLiteral("apiKeysContent");

QWidget* makeColumn()
{
    auto* content = new QWidget;
    content->setObjectName(contentName);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    return content;
}

// Puts `next` where `previous` was (or at the end) and lets the old one go
// once the event that asked for the change is over.
template <typename W> void replaceCard(QVBoxLayout* layout, W*& slot, W* next)
{
    if (slot != nullptr) {
        delete layout->replaceWidget(slot, next);
        slot->hide();
        slot->deleteLater();
    } else {
        layout->addWidget(next);
    }
    slot = next;
}

}  // namespace

ApiKeysPage::ApiKeysPage(MonitorStore& store, QWidget* parent)
    : DashboardPage(store, DashboardSection::plain(DashboardSection::Kind::keys), std::nullopt, false, makeColumn(),
                    parent),
      m_store(store), m_content(findChild<QWidget*>(contentName)),
      m_layout(static_cast<QVBoxLayout*>(m_content->layout())),
      m_search(new orpages::ToolbarSearch(this, QStringLiteral("Filter keys"),
                                          [this](const QString& text) { setQuery(text); }))
{
    connect(&store, &MonitorStore::stateChanged, this, &ApiKeysPage::rebuild);
    rebuild();
}

void ApiKeysPage::setQuery(const QString& query)
{
    if (query == m_query) {
        return;
    }
    m_query = query;
    rebuildList(ApiKeysPageInput::from(m_store));
}

void ApiKeysPage::rebuild()
{
    const ApiKeysPageInput input = ApiKeysPageInput::from(m_store);
    setFreshness(input.pageLastUpdatedAt(), pageIsCached(input.hasAPIKeysError, input.connectionState));
    replaceCard(m_layout, m_health,
                new KeyHealthCard(keyHealthLook(input.keyHealth, input.lastRefreshError, input.formatter)));
    rebuildList(input);
}

void ApiKeysPage::rebuildList(const ApiKeysPageInput& input)
{
    replaceCard(m_layout, m_list, new ApiKeyList(apiKeyListInput(input, m_query), m_filter, [this](APIKeyFilter f) {
                    m_filter = f;
                    rebuildList(ApiKeysPageInput::from(m_store));
                }));
}

QWidget* makeApiKeysPage(const DashboardSection&, const DashboardPageContext& context, QWidget* parent)
{
    return new ApiKeysPage(context.store, parent);
}

}  // namespace tallyglass
