#include "ui/openrouter/ModelChangeFeed.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

// The line that joins one change's chip to the next.
class Connector : public QWidget {
public:
    Connector()
    {
        setFixedWidth(2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stripe is 1.5 wide in a widget 2 wide, so starting at 0.25 leaves 0.25 free on
        // either side and keeps it centred.
        painter.fillRect(QRectF(0.25, 0, 1.5, height()), SystemColors::primaryLabel.resolved(0.1));
    }
};

// A feed without rows: a symbol beside a headline and a note.
QWidget* quietRow(const QString& name, const QString& symbol, AdaptiveColor tint, const QString& title,
                  const QString& text)
{
    // Created without a parent: the layout it is added to gives it one, and with that an owner.
    auto* quiet = new QWidget;
    quiet->setObjectName(name);
    auto* row = new QHBoxLayout(quiet);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    row->addWidget(new SymbolView(symbol, pixelSize(TextStyle::title2), tint), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new TextView(title, styleFont(TextStyle::headline));
    heading->setObjectName(QStringLiteral("feedTitle"));
    texts->addWidget(heading);
    auto* note = new TextView(text, styleFont(TextStyle::callout), SystemColors::secondaryLabel);
    note->setWrapping(true);
    texts->addWidget(note);
    row->addLayout(texts, 1);
    return quiet;
}

}  // namespace

ModelChangeRow::ModelChangeRow(const ChangeRowModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("modelChangeRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* rail = new QVBoxLayout;
    rail->setSpacing(0);
    rail->addWidget(new IconChip(model.systemImage, model.tint, 28, false), 0, Qt::AlignHCenter);
    // The connector takes the stretch, so it grows with the height of the texts beside it. The
    // last row has nothing to lead to and puts an empty stretch there instead, which keeps its
    // chip at the top.
    if (!model.isLast) {
        rail->addSpacing(4);
        m_connector = new Connector;
        rail->addWidget(m_connector, 1, Qt::AlignHCenter);
        rail->addSpacing(4);
    } else {
        rail->addStretch(1);
    }
    row->addLayout(rail);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // The gap between two changes lies inside the upper row, as 14 below its texts. As spacing
    // between the rows it would break the line, since a connector reaches no further than its own
    // row.
    texts->setContentsMargins(0, 0, 0, model.isLast ? 0 : 14);
    auto* heading = new QHBoxLayout;
    auto* name = new TextView(model.modelName, styleFont(TextStyle::callout, FontWeight::semibold));
    name->setMinimumScaleFactor(0.85);
    heading->addWidget(name, 1);
    heading->addSpacing(8);
    heading->addWidget(new TextView(model.relativeTime, styleFont(TextStyle::caption), Brand::supportingInk), 0,
                       Qt::AlignVCenter);
    texts->addLayout(heading);
    auto* detail = new TextView(model.detail, styleFont(TextStyle::callout), SystemColors::secondaryLabel);
    detail->setObjectName(QStringLiteral("changeDetail"));
    detail->setWrapping(true);
    texts->addWidget(detail);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // The row is spoken as one phrase: name, time, detail. An empty time is left out, so that no
    // stray ", " is heard between the other two.
    QStringList spoken{model.modelName};
    if (!model.relativeTime.isEmpty()) {
        spoken << model.relativeTime;
    }
    spoken << model.detail;
    setAccessibleName(spoken.join(QStringLiteral(", ")));
}

ModelChangeFeed::ModelChangeFeed(QWidget* parent) : CardSurface(22, 20, parent)
{
    setObjectName(QStringLiteral("modelChangeFeed"));
    // The default model equals the one already held, yet this call still builds a body, because
    // m_body is null until then.
    setModel(ChangeFeedModel{});
}

QList<ModelChangeRow*> ModelChangeFeed::rows() const
{
    // Rows are looked up among the card's descendants, so there is no separate list to keep in
    // step with the body.
    return findChildren<ModelChangeRow*>();
}

void ModelChangeFeed::setModel(const ChangeFeedModel& model)
{
    // Every state change comes here; the feed is built again only when it reads differently.
    if (m_body != nullptr && model == m_model) {
        return;
    }
    m_model = model;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    TextView* watched = nullptr;
    if (model.watchedText) {
        watched = new TextView(*model.watchedText, styleFont(TextStyle::caption, FontWeight::medium),
                               SystemColors::secondaryLabel);
        watched->setObjectName(QStringLiteral("watchedCount"));
    }
    column->addWidget(new CardHeader(
        QStringLiteral("Change feed"), QStringLiteral("Price, context and availability changes"),
        new IconChip(QStringLiteral("bell.and.waves.left.and.right.fill"), Brand::rose, 28, false), watched));

    switch (model.state) {
    case ChangeFeedState::nothingWatched:
        column->addWidget(new EmptyStateView(
            QStringLiteral("bell.badge"), QStringLiteral("Nothing watched yet"),
            QStringLiteral("Track model prices to monitor pricing, context, expiry and availability changes."),
            Brand::rose));
        break;
    case ChangeFeedState::syncing:
        column->addWidget(quietRow(QStringLiteral("syncing"), QStringLiteral("arrow.clockwise"),
                                   SystemColors::secondaryLabel, QStringLiteral("Syncing"),
                                   QStringLiteral("Changes appear once the catalog has been read.")));
        break;
    case ChangeFeedState::noChanges:
        column->addWidget(quietRow(QStringLiteral("noChanges"), QStringLiteral("checkmark.seal.fill"), Brand::positive,
                                   QStringLiteral("No changes detected"),
                                   QStringLiteral("Each refreshed catalog is compared with the previous snapshot.")));
        break;
    case ChangeFeedState::rows: {
        auto* list = new QVBoxLayout;
        list->setSpacing(0);
        for (const auto& change : model.rows) {
            list->addWidget(new ModelChangeRow(change));
        }
        column->addLayout(list);
        break;
    }
    }
    // The new body is complete before it takes the place of the old one. On the first call there
    // is no old one and m_body is null.
    replaceInLayout(contentLayout(), m_body, body);
}

}  // namespace tallyglass
