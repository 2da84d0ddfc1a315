#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/services/LanternixClient.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/providers/InsightCardModels.hpp"

class QLineEdit;
class QVBoxLayout;

namespace tallyglass {

class DashboardPage;
class MonitorStore;
class TextView;

// The local AI gateway hub's views. No route or settings page leads to them
// in this version and their buttons start no work; they are built and tested
// so that they can be put in place.

// --- Usage page ---

// "$0.0040", "£12.50", "Unavailable"; " (partial)" when some requests had no price.
[[nodiscard]] QString lanternixCostText(const LanternixUsage::Metrics& metrics, const MoneyFormatter& formatter,
                                        const Locale& locale = Locale::current());

struct LanternixRow {
    QString name;
    std::optional<QString> provider;  // the second line of a model row
    QString requests;
    QString tokens;
    QString cost;

    friend bool operator==(const LanternixRow&, const LanternixRow&) = default;
};
[[nodiscard]] std::vector<LanternixRow> lanternixRows(const std::vector<LanternixUsage::Metrics>& entries,
                                                      bool showsModel, const MoneyFormatter& formatter,
                                                      const Locale& locale = Locale::current());

struct LanternixPageInput {
    std::optional<LanternixUsage> usage;
    std::optional<Instant> updatedAt;
    std::optional<std::string> error;
    bool isRefreshing = false;
    bool isConnecting = false;
    std::optional<std::string> origin;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};

    // A report held while the last attempt failed.
    [[nodiscard]] bool isCached() const { return usage.has_value() && error.has_value(); }
    [[nodiscard]] static LanternixPageInput from(const MonitorStore& store);
};

struct LanternixPageModel {
    std::optional<QString> errorBanner;
    bool hasReport = false;
    bool showsIncompleteBanner = false;
    TextPairs summary;
    bool showsTables = false;  // else the no-requests sentence
    std::vector<LanternixRow> models;
    std::vector<LanternixRow> providers;
    bool isConnected = false;  // "Refresh Now", else the connect hint
    bool refreshEnabled = false;
    bool showsRefreshProgress = false;

    friend bool operator==(const LanternixPageModel&, const LanternixPageModel&) = default;
};
[[nodiscard]] LanternixPageModel lanternixPageModel(const LanternixPageInput& input,
                                                    const Locale& locale = Locale::current());

class LanternixUsagePageBody : public QWidget {
    Q_OBJECT
public:
    explicit LanternixUsagePageBody(MonitorStore& store, QWidget* parent = nullptr);
    void attach(DashboardPage* page);
    // Reads the store again and redraws.
    void rebuild();
    // Draws `input` instead of the store's values (until the store next changes).
    void showInput(const LanternixPageInput& input);

    [[nodiscard]] const LanternixPageModel& model() const { return m_model; }
    [[nodiscard]] QAbstractButton* refreshButton() const { return m_refresh; }
    [[nodiscard]] QAbstractButton* configureButton() const { return m_configure; }

private:
    MonitorStore& m_store;
    LanternixPageInput m_input;
    LanternixPageModel m_model;
    QPointer<DashboardPage> m_page;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    QPointer<QAbstractButton> m_refresh;
    QPointer<QAbstractButton> m_configure;
};

[[nodiscard]] QWidget* makeLanternixUsagePage(const DashboardSection& section, const DashboardPageContext& context,
                                              QWidget* parent);

// --- Connection section ---

struct LanternixConnectionModel {
    std::optional<QString> connectedOrigin;  // the "Connected gateway" row and "Disconnect"
    bool disconnectEnabled = false;
    bool showsProgress = false;
    bool validateEnabled = false;
    std::optional<QString> error;

    friend bool operator==(const LanternixConnectionModel&, const LanternixConnectionModel&) = default;
};
[[nodiscard]] LanternixConnectionModel lanternixConnectionModel(const std::optional<std::string>& origin,
                                                                const std::optional<std::string>& error,
                                                                bool isConnecting, const QString& clientKey);
// What the URL field shows each time the section is shown.
[[nodiscard]] QString lanternixOriginFieldText(const std::optional<std::string>& origin);

inline const QString lanternixFooter = QStringLiteral(
    "Use the Lanternix Hub URL and the client key your coding app already uses. Tallyglass saves the key in the "
    "system keyring and reads usage recorded under that key.");

class LanternixConnectionSection : public QWidget {
    Q_OBJECT
public:
    explicit LanternixConnectionSection(MonitorStore& store, QWidget* parent = nullptr);
    void update();

    [[nodiscard]] QLineEdit* originField() const { return m_origin; }
    [[nodiscard]] QLineEdit* clientKeyField() const { return m_clientKey; }
    [[nodiscard]] QAbstractButton* disconnectButton() const { return m_disconnect; }
    [[nodiscard]] QAbstractButton* validateButton() const { return m_validate; }
    [[nodiscard]] QWidget* connectedRow() const { return m_connectedRow; }
    [[nodiscard]] QWidget* progress() const { return m_progress; }
    [[nodiscard]] QWidget* errorRow() const { return m_errorRow; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    MonitorStore& m_store;
    QLineEdit* m_origin;
    QLineEdit* m_clientKey;
    QWidget* m_connectedRow;
    TextView* m_connectedValue;
    QWidget* m_errorRow;
    TextView* m_errorText;
    QAbstractButton* m_disconnect;
    QWidget* m_progress;
    QAbstractButton* m_validate;
};

}  // namespace tallyglass
