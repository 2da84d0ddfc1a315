#pragma once

class QWidget;

namespace tallyglass {

class DashboardSection;
class DashboardWindow;
struct DashboardPageContext;

// Gives the dashboard window a page for each section that has one; a section
// without a page keeps its placeholder. One line per page, so pages are added
// without touching each other.
//
// How a page is built (copy this shape; the panel's GlanceModel is the model):
//
// 1. Input. A plain value holding what the page reads of the store, filled by
//    one function and nothing else reaching into the store:
//
//        struct ActivityPageInput {
//            std::optional<ActivityUsageSummary> summary;
//            std::optional<std::string> warning;
//            MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
//            Instant now{};                      // store.now(), never the wall clock
//            static ActivityPageInput from(const MonitorStore& store);
//        };
//
// 2. Builders. Pure functions of the input (and of a view choice such as a
//    TrendRange) that return every text, colour and visibility a card shows;
//    they are what the tests check, as tables, with a pinned `now` and locale:
//
//        struct SpendTrendModel { QString total; std::optional<double> change; bool showsEmptyState; ... };
//        SpendTrendModel spendTrendModel(const ActivityPageInput& input, TrendRange range);
//
//    Numbers go through ui/design/Formatting.hpp (compact tokens, whole
//    percents, the "—" for a missing value) and money through the input's
//    MoneyFormatter; outside names are plain text (TextView never reads markup).
//
// 3. View. Widgets that only draw a model: the page builds its cards inside a
//    DashboardPage scaffold, rebuilds the input on MonitorStore::stateChanged
//    and hands each card its new model. Cards never hold the store. The
//    window keeps built pages out of sight, so the page connects its redraw
//    through redrawWhenInSight (DashboardPage.hpp): a hidden page redraws
//    once, when it is shown again.
//
// 4. Registration here, and a gallery shot in the page's test (see
//    tests/ui/support/PageGallery.hpp) at both window sizes, light and dark.
void registerDashboardPages(DashboardWindow& window);

// The overview page with the provider pages' active providers card.
[[nodiscard]] QWidget* makeOverviewPageWithProviders(const DashboardSection& section,
                                                     const DashboardPageContext& context, QWidget* parent);

}  // namespace tallyglass
