// Cards of the models, API keys and activity pages on hand-made inputs: what
// they draw follows their looks. Each is shot for the gallery as its page
// builds it from the sample account.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCategoryAxis>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "ui/support/Clicks.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"
#include "support/TestTime.hpp"
#include "ui/charts/ChartCallout.hpp"
#include "ui/charts/DayChart.hpp"
#include "ui/charts/DonutChart.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/ActivityModel.hpp"
#include "ui/openrouter/ApiKeysModel.hpp"
#include "ui/openrouter/ByokUsageCard.hpp"
#include "ui/openrouter/CreditBurnDownCard.hpp"
#include "ui/openrouter/InferenceProvidersCard.hpp"
#include "ui/openrouter/KeyHealthCard.hpp"
#include "ui/openrouter/ModelBreakdownCard.hpp"
#include "ui/openrouter/ModelBreakdownRow.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"
#include "ui/openrouter/RequestVolumeChart.hpp"
#include "ui/openrouter/SpendTrendChart.hpp"

namespace tallyglass {
namespace {

using test::click;

using test::at;

// The rate plays no part while dollars are shown: breakdown()'s total of 82.25 must read "$82.25",
// not 0.8 times that.
const MoneyFormatter usd{DisplayCurrency::usd, 0.8};

// Splits `tokens` into three parts that add up to it again: 9,400,000 becomes 7,050,000 prompt,
// 1,880,000 completion and 470,000 reasoning tokens. The divisions are whole-number ones, so pass
// multiples of 20 or the parts fall short of the total.
ModelUsageSummary model(std::string id, double usage, std::int64_t requests, std::int64_t tokens, std::string provider)
{
    ModelUsageSummary m;
    m.model = std::move(id);
    m.providerName = std::move(provider);
    m.usage = usage;
    m.requests = requests;
    m.promptTokens = tokens * 3 / 4;
    m.completionTokens = tokens / 5;
    m.reasoningTokens = tokens / 20;
    return m;
}

// Seven models listed from the highest spend to the lowest. By requests and by tokens the order is
// different, which is what lets the sort tests see a change. Tests below rely on these figures and
// positions, so a changed number usually means changed expectations too.
ModelBreakdownInput breakdown()
{
    ModelBreakdownInput input;
    input.models = {model("anthropic/claude-sonnet-4.5", 41.2, 1820, 9'400'000, "Anthropic"),
                    model("openai/gpt-5", 22.75, 960, 5'100'000, "OpenAI"),
                    model("google/gemini-2.5-pro", 12.1, 700, 3'800'000, "Google Vertex"),
                    model("deepseek/deepseek-chat-v3.1", 3.4, 2100, 6'200'000, "DeepInfra"),
                    model("meta-llama/llama-4-maverick", 1.9, 410, 900'000, "Together"),
                    model("mistralai/mistral-small-3.2", 0.6, 300, 400'000, ""),
                    model("qwen/qwen3-coder", 0.3, 120, 250'000, "Alibaba")};
    input.allModels = input.models;
    // The spends above add up to exactly this: 41.2 + 22.75 + 12.1 + 3.4 + 1.9 + 0.6 + 0.3 =
    // 82.25. Keep it in step when a model changes.
    input.totalUsageUSD = 82.25;
    input.trackedModelIDs = {"openai/gpt-5"};
    input.usesManagementKey = true;
    input.formatter = usd;
    return input;
}

// A click on the row's `part`, as the list lays it out.
void clickRow(ModelListView* view, int row, QRectF ModelRowGeometry::*part = &ModelRowGeometry::body)
{
    // Row geometry is in the viewport's coordinates, so the click goes to the viewport and not to
    // the view. The parentheses are needed because .center() would otherwise bind to `part` before
    // the .* does.
    click(view->viewport(), (view->rowGeometry(row).*part).center());
}

// `row` counts in the order now shown, not in the order of the input. The same number can mean
// another model after a sort, so copy out whatever has to be compared later.
const ModelRowLook& rowLook(const ModelBreakdownCard& card, std::size_t row)
{
    return card.listView()->rows().looks()[row];
}

// Walks one card through its whole life, each step starting from the state the last one left: the
// sort by requests set first holds to the end, and every expanded row is closed again before the
// next check that needs none open.
TEST(ModelBreakdownCardView, SortExpandTrackAndCopy)
{
    std::vector<QString> asked;
    // The callback stands in for the page: it notes each model the card asks to have tracked, in
    // order, so that a click which asks for nothing shows as an unchanged list.
    ModelBreakdownCard card(breakdown(), [&asked](const QString& id) { asked.push_back(id); });
    card.resize(900, 1400);
    card.show();
    // Lets the pending layout run, since the clicks below aim at row and button geometry that is
    // only right once the card has its size.
    QApplication::processEvents();
    ModelListView* view = card.listView();
    // An assertion rather than an expectation, because the fixed row numbers below would reach
    // past the end of a shorter list.
    ASSERT_EQ(view->rows().rowCount(), 7);
    EXPECT_EQ(card.countView()->text(), QStringLiteral("7 models"));
    EXPECT_EQ(card.centerAmount()->text(), QStringLiteral("$82.25"));

    click(card.header()->button(ModelSortKey::requests));
    // DeepSeek has the most requests, 2,100 against Claude's 1,820, though it is only fourth by
    // spend.
    EXPECT_EQ(rowLook(card, 0).identifier, QStringLiteral("deepseek/deepseek-chat-v3.1"));
    // Ranks come from the full list whatever the order: DeepSeek keeps the fourth colour.
    EXPECT_EQ(rowLook(card, 0).badgeTint, Brand::seriesColor(3));

    const int heightBefore = view->height();
    // By requests the third row is openai/gpt-5 with 960, after 2,100 and 1,820.
    clickRow(view, 2);
    const QString expanded = rowLook(card, 2).identifier;
    EXPECT_EQ(card.expandedModelID(), expanded.toStdString());
    EXPECT_EQ(view->rows().expandedRow(), 2u);
    // Only the expanded row carries its statistics.
    const ModelBreakdownInput input = breakdown();
    // Looks the model up by the identifier the row shows, which is the full model ID. The name
    // hides the model() helper for the rest of this test.
    const auto model = std::ranges::find(input.models, expanded.toStdString(), &ModelUsageSummary::model);
    ASSERT_NE(model, input.models.end());
    EXPECT_EQ(rowLook(card, 2).stats, modelRowStats(*model, usd));
    EXPECT_TRUE(rowLook(card, 0).stats.empty());
    // The list grows by the statistics, and the page, not the list, scrolls.
    EXPECT_GT(view->height(), heightBefore);
    // The view is exactly as tall as its rows together, so it has nothing left to scroll by
    // itself.
    EXPECT_EQ(view->height(), view->rows().height());
    // New data keeps the sort and the expanded row.
    card.setInput(breakdown());
    // The second value is true after a single click on the title, and the largest count came first
    // above: true means highest first.
    EXPECT_EQ(card.sort(), (ModelSortState{ModelSortKey::requests, true}));
    EXPECT_EQ(view->rows().expandedRow(), 2u);
    // A second click on the same row closes it, and the list must give back all the height it had
    // gained.
    clickRow(view, 2);
    EXPECT_FALSE(card.expandedModelID());
    EXPECT_EQ(view->height(), heightBefore);

    // A tracked model's tag does nothing; a click beside it expands the row.
    for (int row = 0; row < view->rows().rowCount(); ++row) {
        // Finds the tracked model by its name, so this part holds whatever the order of the rows.
        if (rowLook(card, static_cast<std::size_t>(row)).identifier == QStringLiteral("openai/gpt-5")) {
            EXPECT_FALSE(rowLook(card, static_cast<std::size_t>(row)).trackEnabled);
            // The click lands on the tag's own rectangle. As the tag is disabled, the row takes
            // the click: nothing is asked for and the row opens.
            clickRow(view, row, &ModelRowGeometry::track);
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(card.expandedModelID(), std::optional<std::string>("openai/gpt-5"));
            // Closes the row again. Left open, it would make the later check that tracking expands
            // nothing fail.
            clickRow(view, row);
        }
    }
    const int last = view->rows().rowCount() - 1;
    // The last row by requests is qwen/qwen3-coder with 120, which is not tracked. Its tag takes
    // the click for itself: the callback runs once and the row stays closed.
    clickRow(view, last, &ModelRowGeometry::track);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), rowLook(card, static_cast<std::size_t>(last)).identifier);
    EXPECT_FALSE(card.expandedModelID());
    view->setHoveredRow(last);
    // The tag is drawn in full only on the row pointed at and faded to 0.55 otherwise, so it can
    // be seen without hovering.
    EXPECT_EQ(view->trackOpacity(last), 1.0);
    view->setHoveredRow(std::nullopt);
    EXPECT_EQ(view->trackOpacity(last), 0.55);

    // The caller owns the menu it gets, hence the unique_ptr. Its first action copies the
    // identifier and its second asks for tracking, and the calls below go by those positions.
    std::unique_ptr<QMenu> menu(view->makeContextMenu(last));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Track Price"));
    menu->actions()[1]->trigger();
    // The menu's action goes through the same callback as the tag, so this is the second request
    // noted.
    EXPECT_EQ(asked.size(), 2u);
    menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), rowLook(card, static_cast<std::size_t>(last)).identifier);
}

// Hands the key straight to `widget`, whichever widget has the focus, and returns once it has been
// handled. sendEvent does not take ownership, so the event may live on the stack. No release
// follows, so what is tested must happen on the press.
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
}

TEST(ModelBreakdownCardView, TheKeyboardMovesBetweenRowsAndEnterOrSpaceExpands)
{
    ModelBreakdownCard card(breakdown(), {});
    card.resize(900, 1400);
    card.show();
    QApplication::processEvents();
    // A widget only gets the keyboard focus in the active window, so this has to come before
    // setFocus and the events be processed after it.
    card.activateWindow();
    ModelListView* view = card.listView();
    // The reason matters: it makes this count as arriving by Tab, the case in which the view picks
    // its first row as the current one.
    view->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Tabbing in lands on the first row.
    ASSERT_EQ(view->currentIndex().row(), 0);
    press(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 1);
    press(view, Qt::Key_Return);
    EXPECT_EQ(card.expandedModelID(), rowLook(card, 1).identifier.toStdString());
    // Return opened the row and Space closes it: both keys toggle the current row rather than one
    // opening and the other closing.
    press(view, Qt::Key_Space);
    EXPECT_FALSE(card.expandedModelID());
    // The keypad's Enter, which comes with the keypad's modifier.
    press(view, Qt::Key_Enter, Qt::KeypadModifier);
    // The keypad's modifier must not count as a held key here, or Enter would be turned away as
    // Ctrl+Space is below.
    EXPECT_EQ(card.expandedModelID(), rowLook(card, 1).identifier.toStdString());
    // Space with a modifier is not Space.
    press(view, Qt::Key_Space, Qt::ControlModifier);
    // The row is open at this point, so a Ctrl+Space taken for a plain Space would have closed it
    // and left no expanded model.
    EXPECT_EQ(card.expandedModelID(), rowLook(card, 1).identifier.toStdString());
}

// A model reset makes a Qt view drop its current row, so a refresh that only brings new figures
// has to arrive as dataChanged. The two counters tell which of the signals the card's rows sent.
TEST(ModelBreakdownCardView, NewFiguresRepaintTheRowsInPlace)
{
    ModelBreakdownCard card(breakdown(), {});
    ModelListView* view = card.listView();
    int resets = 0;
    int changes = 0;
    QObject::connect(&view->rows(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&view->rows(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    // A current row away from the first, so that losing it in a reset would show.
    view->setCurrentIndex(view->rows().index(3));

    ModelBreakdownInput more = breakdown();
    // One more request for the last model, 121 instead of 120, changes a figure but neither the
    // set of rows nor their order.
    more.models.back().requests += 1;
    more.allModels = more.models;
    card.setInput(more);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view->currentIndex().row(), 3);
    // Another order is another list.
    click(card.header()->button(ModelSortKey::tokens));
    // By tokens DeepSeek's 6.2 million passes GPT-5's 5.1 million, so rows change places and a
    // reset is right. The count starts from zero above, so this is the only reset of the whole
    // test.
    EXPECT_EQ(resets, 1);
}

TEST(ModelBreakdownCardView, PointingAtTheRingSelectsTheSliceUnderIt)
{
    ModelBreakdownCard card(breakdown(), {});
    DonutChart* ring = card.donut();
    ASSERT_NE(ring, nullptr);
    const QPointF centre(90, 90);
    // Just right of twelve o'clock lies the first slice; just left of it the last.
    const auto first = donutAngleValue(ring->slices(), centre, QPointF(91, 20));
    ASSERT_TRUE(first);
    card.setSelectedAngle(first);
    // The caption drops the maker's prefix from "anthropic/claude-sonnet-4.5".
    EXPECT_EQ(card.centerCaption()->text(), QStringLiteral("claude-sonnet-4.5"));
    EXPECT_EQ(ring->slices()[0].outerRadius, 1.0);
    // The selected slice reaches the full radius and the others stay at 0.94 of it, which is how
    // the ring shows the selection.
    EXPECT_EQ(ring->slices()[1].outerRadius, 0.94);
    card.setSelectedAngle(donutAngleValue(ring->slices(), centre, QPointF(89, 20)));
    // One pixel left of the top lies the end of the circle. The last slice there stands for
    // several small models together, so it carries a common name.
    EXPECT_EQ(card.centerCaption()->text(), QStringLiteral("Other models"));
    card.setSelectedAngle(std::nullopt);
    EXPECT_EQ(card.centerCaption()->text(), QStringLiteral("total spend"));
}

// Where a sort button's title ends.
int rightEdgeIn(const QWidget* root, const ModelSortButton* button)
{
    // Rounds to a whole pixel before mapping, as mapTo is given whole points here. The row edges
    // are rounded in the same way, or the two could differ by one pixel on a fraction.
    return button->mapTo(root, QPoint(static_cast<int>(std::lround(button->labelRect().right())), 0)).x();
}

TEST(ModelBreakdownCardView, HeaderTitlesEndWhereTheirFiguresEnd)
{
    // Narrow enough that the identifiers need the columns' spare room, and wide.
    for (const int width : {560, 1000}) {
        SCOPED_TRACE(width);
        ModelBreakdownCard card(breakdown(), {});
        card.resize(width, 1400);
        card.show();
        QApplication::processEvents();
        const ModelBreakdownHeader* header = card.header();
        ModelListView* view = card.listView();
        const auto rightEdgeOf = [&](QRectF ModelRowGeometry::*part, int row) {
            const QRectF box = view->rowGeometry(row).*part;
            // Adding a half and cutting off the fraction rounds these positive edges to the
            // nearest pixel, matching rightEdgeIn. The rows are drawn in the viewport, so the
            // mapping starts from there.
            return view->viewport()->mapTo(&card, QPoint(static_cast<int>(box.right() + 0.5), 0)).x();
        };
        // Checks every row, not just the first, since all rows have to share the one set of column
        // widths that the header uses.
        for (int row = 0; row < view->rows().rowCount(); ++row) {
            EXPECT_EQ(rightEdgeIn(&card, header->button(ModelSortKey::requests)),
                      rightEdgeOf(&ModelRowGeometry::requests, row));
            EXPECT_EQ(rightEdgeIn(&card, header->button(ModelSortKey::tokens)),
                      rightEdgeOf(&ModelRowGeometry::tokens, row));
            EXPECT_EQ(rightEdgeIn(&card, header->button(ModelSortKey::cost)),
                      rightEdgeOf(&ModelRowGeometry::cost, row));
        }
        const ModelRowGeometry first = view->rowGeometry(0);
        if (width == 1000) {
            // With room to spare the columns keep their fixed widths; at 560 they must have given
            // some up. Without this check the edges could agree while both widths ran through the
            // same case.
            EXPECT_EQ(first.requests.width(), model_columns::requests);
            EXPECT_EQ(first.cost.width(), model_columns::cost);
        } else {
            EXPECT_LT(first.requests.width(), model_columns::requests);
            EXPECT_LT(first.cost.width(), model_columns::cost);
        }
    }
}

// Where the glyphs of a header text lie, drawn in `box` of `widget`,
// leading-aligned and centred on the line, in `root`'s coordinates.
QRectF titleInk(const QWidget* root, const QWidget* widget, const QRectF& box, const QString& text)
{
    // Must be the font the header draws its titles in, or the measured glyphs are not the ones on
    // the screen.
    const QFontMetricsF metrics(styleFont(TextStyle::caption, FontWeight::semibold));
    // Centres the line in the box and goes down by the ascent. With a box 20 high, a line of 14
    // and an ascent of 11, the baseline is 3 + 11 = 14 below the box's top.
    const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    // tightBoundingRect measures from the baseline, with the glyphs above it at negative heights,
    // so the result has to be moved to where the text starts on its baseline.
    const QRectF ink = metrics.tightBoundingRect(text).translated(box.left(), baseline);
    return ink.translated(QPointF(widget->mapTo(root, QPoint(0, 0))));
}

// A sort button's ring goes around its title and chevron with room to spare,
// never through a glyph of its own title or another's, narrow or wide, on
// whichever column sorts.
TEST(ModelBreakdownCardView, FocusRingsOfTheSortTitlesKeepClearOfEveryTitle)
{
    for (const int width : {560, 600, 1000}) {
        // The sorted column matters because only its title carries the chevron, which makes its
        // label and its ring wider. A card is built for each pairing of width and column.
        for (const ModelSortKey sorted : {ModelSortKey::cost, ModelSortKey::requests, ModelSortKey::tokens}) {
            SCOPED_TRACE(testing::Message() << width << " sorted by " << static_cast<int>(sorted));
            ModelBreakdownCard card(breakdown(), {});
            card.resize(width, 1400);
            card.show();
            if (card.sort().key != sorted) {
                card.selectSort(sorted);
            }
            QApplication::processEvents();
            ModelBreakdownHeader* header = card.header();
            // The glyph boxes of every title in the header, plain texts and sort buttons alike,
            // all in the header's coordinates so that a ring can be compared with any of them.
            std::vector<std::pair<QString, QRectF>> titles;
            for (const TextView* text : header->findChildren<TextView*>()) {
                titles.emplace_back(text->text(), titleInk(header, text, QRectF(text->rect()), text->text()));
            }
            for (const ModelSortKey key : {ModelSortKey::requests, ModelSortKey::tokens, ModelSortKey::cost}) {
                const ModelSortButton* button = header->button(key);
                QRectF label = button->labelRect();
                if (button->look().chevron) {
                    label.setRight(label.right() - 8 - 3);  // the chevron's ink stays within its box
                }
                titles.emplace_back(button->look().title, titleInk(header, button, label, button->look().title));
            }
            for (const ModelSortKey key : {ModelSortKey::requests, ModelSortKey::tokens, ModelSortKey::cost}) {
                const ModelSortButton* button = header->button(key);
                // The button gives its ring's shape in its own coordinates, while the titles are
                // in the header's.
                const QRectF shape = button->focusShape().rect.translated(QPointF(button->mapTo(header, QPoint(0, 0))));
                // How far the drawn ring extends outside the shape it goes around. Neighbouring
                // titles are held against this outer edge, the button's own title against the
                // inner one.
                const QRectF outer = shape.adjusted(-focusRingReach, -focusRingReach, focusRingReach, focusRingReach);
                for (const auto& [title, ink] : titles) {
                    // A button's own title is known by its text, so the check relies on no two
                    // titles in the header reading the same.
                    if (title == button->look().title) {
                        // A pixel of surface at least between the glyphs and the ring's inner edge.
                        EXPECT_TRUE(shape.adjusted(1, 1, -1, -1).contains(ink)) << title.toStdString();
                    } else {
                        EXPECT_FALSE(outer.intersects(ink))
                            << button->look().title.toStdString() << " over " << title.toStdString();
                    }
                }
            }
        }
    }
}

// modelColumnWidths has two cases, parted by one exact width: from there on the columns are fixed,
// and one pixel below it they shrink to their texts. The test measures both sides of that step.
TEST(ModelColumns, FixedWhileIdentifiersFitElseNoWiderThanTheirTexts)
{
    const ModelBreakdownInput input = breakdown();
    std::vector<ModelRowLook> looks;
    for (const auto& m : input.models) {
        // 41.2 and 82.25 are the largest spend and the total spend of breakdown(), as the card
        // itself would have them.
        looks.push_back(modelRowLook(m, 0, 41.2, 82.25, usd, false));
    }
    const ModelSortState sort{ModelSortKey::cost, true};
    const ModelRowMeasures measures = measureModelRows(looks);
    const int whole = modelListWidthForWholeIdentifiers(measures);
    // At exactly this width every identifier still fits, so the default widths must come back
    // unchanged.
    EXPECT_EQ(modelColumnWidths(measures, sort, whole), ModelColumnWidths{});

    const ModelColumnWidths fitted = modelColumnWidths(measures, sort, whole - 1);
    const QFontMetricsF figures(styleFont(TextStyle::callout));
    const QFontMetricsF costs(styleFont(TextStyle::callout, FontWeight::semibold));
    // The widest figures set the lower bounds: DeepSeek's 2,100 requests, and Claude's 9.4 million
    // tokens and $41.20. A narrower column would cut them off.
    EXPECT_GE(fitted.requests, figures.horizontalAdvance(QStringLiteral("2,100")));
    EXPECT_LT(fitted.requests, model_columns::requests);
    EXPECT_GE(fitted.tokens, figures.horizontalAdvance(QStringLiteral("9.4M")));
    // Unlike the other two columns, this one may stay at its fixed width, so it is only held not
    // to exceed it.
    EXPECT_LE(fitted.tokens, model_columns::tokens);
    EXPECT_GE(fitted.cost, costs.horizontalAdvance(QStringLiteral("$41.20")));
    EXPECT_LT(fitted.cost, model_columns::cost);
    // The active column's title carries its chevron.
    const QFontMetricsF titles(styleFont(TextStyle::caption, FontWeight::semibold));
    // With no rows measured, only the title can set the width, so the column must hold "Tokens"
    // and the 8 + 3 pixels that the chevron adds.
    EXPECT_GE(fittedModelColumns({}, {ModelSortKey::tokens, true}).tokens,
              titles.horizontalAdvance(QStringLiteral("Tokens")) + 8 + 3);

    // A figure wider than its fixed column gets the fixed width, no more.
    looks.front().cost = QStringLiteral("$123,456.78");
    // The rows are measured anew because the earlier measures were taken before the cost was
    // lengthened.
    EXPECT_EQ(fittedModelColumns(measureModelRows(looks), sort).cost, model_columns::cost);
}

// `issues` sets only the list of issues; the totals stay at 8 keys whatever it is. Every issue
// gets days, limits and a cadence whether or not its kind needs them.
KeyHealthSummary healthSummary(int issues)
{
    KeyHealthSummary summary;
    summary.totalKeys = 8;
    summary.disabledKeys = 1;
    summary.currentResetCadence = "monthly";
    const KeyHealthIssueKind kinds[] = {KeyHealthIssueKind::expired, KeyHealthIssueKind::expiringSoon,
                                        KeyHealthIssueKind::nearLimit};
    for (int i = 0; i < issues; ++i) {
        KeyHealthIssue issue;
        issue.id = std::string("k").append(std::to_string(i));
        issue.keyName = i == 0 ? "Production backend" : std::string("Key ").append(std::to_string(i));
        // The kinds take turns: issue 0 is expired, 1 expiring soon, 2 near its limit, and issue 3
        // is expired again.
        issue.kind = kinds[i % 3];
        issue.daysRemaining = 3;
        issue.limitRemaining = 4.2;
        issue.limit = 50;
        issue.resetCadence = "weekly";
        summary.issues.push_back(issue);
    }
    return summary;
}

TEST(KeyHealthCardView, ShowsAtMostSixIssues)
{
    KeyHealthCard card(keyHealthLook(healthSummary(8), std::nullopt, usd));
    EXPECT_EQ(card.titleView()->text(), QStringLiteral("8 keys need attention"));
    // Only the rows are cut to six. The title and the Issues tile still have to count all eight.
    EXPECT_EQ(card.issueRows().size(), 6u);
    EXPECT_EQ(card.tiles().size(), 4u);
    EXPECT_EQ(card.tiles()[2]->accessibleName(), QStringLiteral("Issues, 8"));
}

// The verdict's title and message stand centred on its chip, one line or several.
TEST(KeyHealthCardView, StatusTextsCentreOnTheChip)
{
    // An empty summary and one with three issues give different verdicts, and so texts of
    // different lengths to centre.
    for (const KeyHealthSummary& summary : {KeyHealthSummary{}, healthSummary(3)}) {
        KeyHealthCard card(keyHealthLook(summary, std::nullopt, usd));
        card.resize(600, 480);
        card.show();
        QApplication::processEvents();
        const QWidget* chip = card.findChild<QWidget*>(QStringLiteral("statusChip"));
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->size(), QSize(52, 52));  // the chip itself; its glow falls outside
        // The texts at their own heights (their boxes hold no spare room), centred as a block.
        const TextView* title = card.titleView();
        const TextView* message = card.messageView();
        EXPECT_EQ(title->height(), title->sizeHint().height());
        // The message may wrap, so its right height depends on the width it was given; the title
        // is held to its plain size hint. Spare room in either box would shift the middle computed
        // below without moving the text.
        EXPECT_EQ(message->height(), message->heightForWidth(message->width()));
        const QRectF chipBox(QPointF(chip->mapTo(&card, QPoint())), QSizeF(chip->size()));
        const qreal textTop = title->mapTo(&card, QPoint()).y();
        const qreal textBottom = message->mapTo(&card, QPoint(0, message->height())).y();
        // The block runs from the top of the title to the bottom of the message. One pixel of
        // tolerance covers the halves that odd heights leave.
        EXPECT_NEAR((textTop + textBottom) / 2, chipBox.center().y(), 1) << title->text().toStdString();
    }
}

// Thirty days of made-up activity, oldest first, from 16 November to 15 December. The remainders
// give each figure its own rhythm, so the days differ but are the same on every run.
ActivityUsageSummary activity()
{
    ActivityUsageSummary summary;
    const Instant last = at("2026-12-15T00:00:00Z");
    // `i` is the number of days before the last one, so it counts down to keep the trend in date
    // order.
    for (int i = 29; i >= 0; --i) {
        ActivityDaySummary day;
        day.date = *utc::addingDays(last, -i);
        day.openRouterUsage = 1.5 + (i % 5) * 0.6;
        // Every fourth day has BYOK spend, the last day among them, as its `i` is 0. That day
        // comes to 1.5 + 0.8 = 2.3.
        day.byokUsage = i % 4 == 0 ? 0.8 : 0;
        day.requests = 120 + (i % 7) * 40;
        day.totalTokens = 400'000 + (i % 6) * 90'000;
        summary.trend.push_back(day);
    }
    // As the store keeps them: the latest day's spend with its BYOK part included.
    summary.latestDayUsage = summary.trend.back().totalUsage();
    summary.latestDayByokUsage = summary.trend.back().byokUsage;
    return summary;
}

// The day of the fetch that holds those days: they are the last ones.
const Instant fetchDay = at("2026-12-16T09:00:00Z");

// Fixes the grouping of digits, so that "1,234" does not depend on the locale of the machine
// running the tests.
const Locale english{"en_US"};
const MoneyFormatter dollars{DisplayCurrency::usd, 0.79};
// The same rate as `dollars`, so only the currency shown differs between the two.
const MoneyFormatter pounds{DisplayCurrency::gbp, 0.79};

InferenceProviderSummary host(std::string name, double usage, std::int64_t requests, std::int64_t models)
{
    InferenceProviderSummary p;
    p.providerName = std::move(name);
    p.usage = usage;
    p.requests = requests;
    p.modelsCount = models;
    return p;
}

// --- Inference providers ---

TEST(InferenceProvidersCard, RowsSharesAndBars)
{
    EXPECT_TRUE(inferenceProviderRows({}, dollars, english).empty());
    // With no providers there is no card at all, so a caller has to be ready for a null pointer.
    EXPECT_EQ(makeInferenceProvidersCard({}, dollars), nullptr);

    // The spends add up to 100, so each share can be read off its spend. The second host has spend
    // but no requests, and the third requests but no spend.
    std::vector<InferenceProviderSummary> providers{host("Anthropic", 87.5, 1'234, 1'002), host("Groq", 12.5, 0, 1),
                                                    host("Fireworks", 0, 3, 0)};
    auto rows = inferenceProviderRows(providers, dollars, english);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].share, "88%");
    // 12.5 rounds up to 13 just as 87.5 rounds up to 88, so the shares shown may add up to more
    // than 100%.
    EXPECT_EQ(rows[1].share, "13%");
    EXPECT_EQ(rows[0].models, "1,002 models");
    EXPECT_EQ(rows[1].models, "1 model");
    EXPECT_EQ(rows[2].models, "0 models");
    // The cost of a thousand requests: 87.5 / 1,234 × 1,000 = 70.907.
    EXPECT_EQ(rows[0].requests, "1,234 req · $70.91/1K");
    // No requests means there is nothing to divide by, so the rate reads as zero although the host
    // has spent 12.5.
    EXPECT_EQ(rows[1].requests, "0 req · $0.00/1K");
    EXPECT_DOUBLE_EQ(rows[0].progress, 1.0);
    // Bars are measured against the largest spend, not the total: this one fills about 0.14 of its
    // width, though its share is 13%.
    EXPECT_DOUBLE_EQ(rows[1].progress, 12.5 / 87.5);
    EXPECT_EQ(rows[2].color, Brand::teal);
    // 12.5 × 0.79 = 9.875, rounded up to the penny.
    EXPECT_EQ(inferenceProviderRows(providers, pounds, english)[1].amount, "£9.88");

    // Ten hosts: eight rows, the last two still count in the shares.
    std::vector<InferenceProviderSummary> ten;
    for (int i = 0; i < 10; ++i) {
        ten.push_back(host("h" + std::to_string(i), 10, 1, 1));
    }
    rows = inferenceProviderRows(ten, dollars, english);
    ASSERT_EQ(rows.size(), 8u);
    // All ten hosts make up the total, 10 of 100. Counting only the eight rows shown would give 10
    // of 80, or 13%.
    EXPECT_EQ(rows[0].share, "10%");
    EXPECT_EQ(rows[6].color, Brand::instrument);

    // No spend at all: no division by zero, empty bars.
    rows = inferenceProviderRows({host("a", 0, 0, 0), host("b", 0, 0, 0)}, dollars, english);
    EXPECT_EQ(rows[0].share, "0%");
    // Both the total and the largest spend are zero here, and each is a divisor, for the share and
    // for the bar.
    EXPECT_EQ(rows[0].progress, 0.0);
}

TEST(InferenceProvidersCard, SharesStandInOneColumnWhateverTheAmounts)
{
    // The amounts differ in length, from $8.76 to $1,234.56, so shares simply placed next to them
    // would end at different points. The caller owns the card.
    const std::unique_ptr<QWidget> card(makeInferenceProvidersCard(
        {host("Anthropic", 1'234.56, 900, 2), host("OpenAI", 8.76, 300, 1), host("Groq", 51.95, 120, 1)}, dollars));
    card->resize(880, 420);
    card->show();
    QApplication::processEvents();
    const auto shares = card->findChildren<TextView*>(QStringLiteral("share"));
    ASSERT_EQ(shares.size(), 3);
    const auto rightEdge = [&](const QWidget* w) { return w->mapTo(card.get(), QPoint(w->width(), 0)).x(); };
    for (const TextView* share : shares) {
        EXPECT_EQ(rightEdge(share), rightEdge(shares[0])) << share->text().toStdString();
    }
}

// `baseline` counts from the top of `widget`. Mapped into `root`, the baselines of widgets with
// different parents and font sizes can be compared.
int baselineIn(const QWidget* root, const QWidget* widget, int baseline)
{
    return widget->mapTo(root, QPoint(0, baseline)).y();
}

TEST(ActivityCardsView, HeadlineRowsShareTheFiguresFirstBaseline)
{
    CreditBurnDownSummary summary;
    summary.remainingCredits = 31.5;
    summary.averageDailySpend = 2.9;
    // Agrees with the two figures above: 31.5 / 2.9 is about 10.86 days.
    summary.estimatedDaysRemaining = 10.86;
    summary.exhaustionDate = at("2026-12-26T08:00:00Z");
    CreditBurnDownCard runway(burnDownLook(summary, usd));
    runway.resize(340, 320);
    runway.show();
    QApplication::processEvents();
    EXPECT_EQ(baselineIn(&runway, runway.unitView(), textBaseline(runway.unitView()->font())),
              baselineIn(&runway, runway.daysView(), textBaseline(runway.daysView()->font())));

    SpendTrendCard trend(spendTrendLook(activity(), std::nullopt, usd, TrendRange::week, fetchDay), TrendRange::week,
                         usd, {});
    trend.resize(720, 520);
    trend.show();
    QApplication::processEvents();
    const int total = baselineIn(&trend, trend.totalView(), textBaseline(trend.totalView()->font()));
    ASSERT_NE(trend.badge(), nullptr);
    // The badge and the legend keys report their own first baseline, since their text need not
    // start at the top of their box as a plain text's does.
    EXPECT_EQ(baselineIn(&trend, trend.badge(), trend.badge()->firstBaseline()), total);
    for (const ChartLegendKey* key : trend.legendKeys()) {
        EXPECT_EQ(baselineIn(&trend, key, key->firstBaseline()), total);
    }
}

// The spend axis marks round amounts of the currency it shows, not converted
// round dollars (which read £1.58, £3.16, £4.74).
TEST(ActivityCardsView, SpendAxisMarksRoundAmountsOfTheDisplayCurrency)
{
    // The formatter goes in twice, to the look and to the card, and must be the same one both
    // times. The card is gone when the lambda returns, so the labels are handed out as a copy.
    const auto axisLabels = [](const MoneyFormatter& formatter) {
        SpendTrendCard trend(spendTrendLook(activity(), std::nullopt, formatter, TrendRange::week, fetchDay),
                             TrendRange::week, formatter, {});
        return trend.chart()->valueAxis()->categoriesLabels();
    };
    // The highest day is 11 December with 3.9 + 0.8 = 4.7 dollars, so steps of two need a mark at
    // 6 to stand above it.
    EXPECT_EQ(axisLabels(usd), (QStringList{"$0.00", "$2.00", "$4.00", "$6.00"}));
    // The same day is 4.7 × 0.79 = 3.71 pounds, so here the marks can stop at 4.
    EXPECT_EQ(axisLabels(pounds), (QStringList{"£0.00", "£2.00", "£4.00"}));
}

// The cards as their pages build them from the sample account, so that a
// figure reads the same here as on the page.
TEST(CardGallery, ModelsKeysAndActivityCards)
{
    test::PageHarness rich;
    const ModelBreakdownInput models = modelBreakdownInput(ModelsPageInput::from(rich.store()), {});
    test::shootWidget(QStringLiteral("card-model-breakdown"), [&] { return new ModelBreakdownCard(models, {}); },
                      {600, 0});
    const ApiKeysPageInput keys = ApiKeysPageInput::from(rich.store());
    test::shootWidget(
        QStringLiteral("card-key-health"),
        [&] { return new KeyHealthCard(keyHealthLook(keys.keyHealth, keys.lastRefreshError, keys.formatter)); },
        {600, 0});
    const ActivityPageInput activity = ActivityPageInput::from(rich.store());
    test::shootWidget(QStringLiteral("card-runway"),
                      [&] { return new CreditBurnDownCard(burnDownLook(activity.burnDown(), activity.formatter)); },
                      {340, 0});
    test::shootWidget(QStringLiteral("card-byok"),
                      [&] {
                          // The time comes from the harness along with the account, so the month
                          // shown does not move with the day the test is run.
                          return new ByokUsageCard(byokLook(activity.summary, activity.lastRefreshError,
                                                            activity.formatter, TrendRange::month, test::harnessNow()));
                      },
                      {340, 0});
    test::shootWidget(QStringLiteral("card-request-volume"),
                      [&] {
                          const auto look =
                              requestVolumeLook(activity.summary, TrendRange::fortnight, VolumeMetric::tokens);
                          // The card takes the range and metric again next to its look. Both must
                          // match what the look was made with, or the controls would disagree with
                          // the figures.
                          return new RequestVolumeCard(look, TrendRange::fortnight, VolumeMetric::tokens, {});
                      },
                      {600, 0});
    // An account whose activity began five days ago: the same last five days.
    test::shootWidget(QStringLiteral("card-spend-trend-short"),
                      [&] {
                          ActivityUsageSummary five = *activity.summary;
                          // Keeps the last five entries, which are the latest days because the
                          // trend runs oldest first. The sample account must have at least five,
                          // as end() - 5 would otherwise lie before the beginning.
                          five.trend.erase(five.trend.begin(), five.trend.end() - 5);
                          const auto look = spendTrendLook(five, std::nullopt, activity.formatter, TrendRange::week,
                                                           test::harnessNow());
                          return new SpendTrendCard(look, TrendRange::week, activity.formatter, {});
                      },
                      {600, 0});
}

// The activity cards with a day pointed at, as wide as the page makes them in
// the default window and in the smallest: the first day, whose callout the
// total stands above, and the last, whose the legend does.
TEST(CardGallery, ActivityCardsPointedAt)
{
    test::PageHarness rich;
    const ActivityPageInput activity = ActivityPageInput::from(rich.store());
    // The order counts: the card gets its height for this width, is shown and laid out, and only
    // then is a day selected, so that the callout is placed on a chart of its final size. The
    // chart must have at least one day.
    const auto pointAt = [](CardSurface* card, DayChart* chart, int width, bool last) {
        card->resize(width, test::naturalHeight(*card, width));
        card->show();
        QApplication::processEvents();
        // Sets the hovered day directly in place of moving a mouse, so no pixel position has to be
        // worked out.
        chart->hover().setSelectedDate(last ? chart->days().back() : chart->days().front());
        return card;
    };
    for (const int width : {950, 650}) {
        for (const bool last : {false, true}) {
            const QString day = last ? QStringLiteral("last") : QStringLiteral("first");
            test::shootWidget(QStringLiteral("card-spend-trend-") + day,
                              [&] {
                                  const auto look =
                                      spendTrendLook(activity.summary, activity.lastRefreshError, activity.formatter,
                                                     TrendRange::month, test::harnessNow());
                                  // Kept as its own type rather than as a CardSurface, because
                                  // pointAt also needs the chart that only this card can hand out.
                                  auto* card = new SpendTrendCard(look, TrendRange::month, activity.formatter, {});
                                  return pointAt(card, card->chart(), width, last);
                              },
                              {width, 0});
            test::shootWidget(QStringLiteral("card-request-volume-") + day,
                              [&] {
                                  const auto look =
                                      requestVolumeLook(activity.summary, TrendRange::month, VolumeMetric::requests);
                                  auto* card =
                                      new RequestVolumeCard(look, TrendRange::month, VolumeMetric::requests, {});
                                  return pointAt(card, card->chart(), width, last);
                              },
                              {width, 0});
        }
    }
}

TEST(CardGallery, InferenceProvidersCard)
{
    test::PageHarness rich;
    const ActivityPageInput activity = ActivityPageInput::from(rich.store());
    // The factory returns null for an empty list, so this picture depends on the sample account
    // having at least one provider.
    test::shootWidget(QStringLiteral("card-inference-providers"),
                      [&] { return makeInferenceProvidersCard(activity.inferenceProviders, activity.formatter); },
                      {880, 0});
}

}  // namespace
}  // namespace tallyglass
