/*
 * Gives the settings tests a page to work on without the application's own shell: a store is built
 * over fakes, and the page over that store and a recording environment. A test fills in the fakes,
 * calls makeStore(), then open(), and reads what happened back from the fakes' public fields.
 * Provider scans stop at the gate "scan" when a test has added it, and the store, the scanner and
 * the fixture share one set of gates.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "store/support/ActionFakes.hpp"
#include "support/AwaitTask.hpp"
#include "store/support/RefreshFakes.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/design/ToggleSwitch.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/SettingsPages.hpp"
#include "ui/settings/SettingsView.hpp"

namespace tallyglass::test {

// A shell that records what the settings asked of it and answers as told.
class FakeSettingsEnvironment : public DashboardEnvironment {
public:
    // The save dialog's answer; none is a cancelled dialog.
    std::optional<QString> saveLocation;
    int saveDialogs = 0;
    std::vector<QString> shownInFileManager;
    // None means that the shell reports no update settings. Fill it before calling one of the two
    // setters below, because both write through it.
    std::optional<UpdatePreferences> preferences;
    std::vector<std::string> updateCalls;
    bool canCheck = true;
    bool hasLoginItem = true;
    bool hasKeepAwake = true;

    std::optional<QString> chooseSaveLocation(QWidget*, const QString&, const QString&, const QString&,
                                              const QString&) override
    {
        ++saveDialogs;
        return saveLocation;
    }
    void showInFileManager(const QString& path) override { shownInFileManager.push_back(path); }
    [[nodiscard]] std::optional<UpdatePreferences> updatePreferences() const override { return preferences; }
    void setChecksForUpdatesAutomatically(bool enabled) override
    {
        updateCalls.push_back(enabled ? "check:on" : "check:off");
        preferences->checksAutomatically = enabled;
        // Emitted after the write, so a listener that reads updatePreferences() in response gets
        // the new value.
        emit updatesChanged();
    }
    void setInstallsUpdatesAutomatically(bool enabled) override
    {
        updateCalls.push_back(enabled ? "install:on" : "install:off");
        preferences->installsAutomatically = enabled;
        emit updatesChanged();
    }
    [[nodiscard]] bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { updateCalls.emplace_back("check now"); }
    QWidget* makeLaunchAtLoginToggle(QWidget* parent) override
    {
        // Null tells the caller that this shell has no such control.
        if (!hasLoginItem) {
            return nullptr;
        }
        // Drawn as the application's own: the switch with the status under it.
        auto* toggle = new QWidget(parent);
        toggle->setObjectName(QStringLiteral("launchAtLogin"));
        auto* column = new QVBoxLayout(toggle);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(new ToggleRow(QStringLiteral("Launch Tallyglass at login"), toggle));
        column->addWidget(
            new TextView(QStringLiteral("Disabled"), styleFont(TextStyle::caption), SystemColors::secondaryLabel, toggle));
        return toggle;
    }
    QWidget* makeKeepAwakeControls(QWidget* parent) override
    {
        if (!hasKeepAwake) {
            return nullptr;
        }
        auto* controls = new QLabel(QStringLiteral("Keep-awake controls"), parent);
        controls->setObjectName(QStringLiteral("keepAwakeControls"));
        controls->setMinimumHeight(180);
        return controls;
    }
};

// The fake local tools; a scan waits at the gate "scan" when the test added one.
class GatedScanner final : public ProviderUsageScanning {
public:
    explicit GatedScanner(std::shared_ptr<Gates> gates) : m_gates(std::move(gates)) {}
    // Public, so that a test can set what is detected and read the scan count through the
    // fixture's scanner pointer.
    FakeScanner tools;

    std::map<LLMProviderKind, ProviderDetectionResult> detectProviders(std::stop_token stop) const override
    {
        // Detection does not stop at the gate; the reading of a provider does.
        return tools.detectProviders(stop);
    }
    ProviderUsageSnapshot scanProvider(LLMProviderKind provider, Instant now, std::stop_token stop) const override
    {
        // Passed before the fake is asked, so a scan held here has not reached it yet.
        m_gates->passIfGated("scan");
        return tools.scanProvider(provider, now, stop);
    }

private:
    std::shared_ptr<Gates> m_gates;
};

// A store over fakes, a recording shell, and the settings page of one tab.
struct SettingsFixture : actions::ActionFixture {
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    // gates comes from the base, which is built before these members, so the scanner and the store
    // get the same gates.
    std::shared_ptr<GatedScanner> gatedScanner = std::make_shared<GatedScanner>(gates);
    // Points into gatedScanner and is valid as long as that object is; replacing gatedScanner
    // would leave this pointer behind.
    FakeScanner* scanner = &gatedScanner->tools;
    FakeSettingsEnvironment environment;
    StorePtr storePtr;
    std::unique_ptr<QWidget> window;
    SettingsView* view = nullptr;

    // Call it before store() or open(), which dereference storePtr. With withFile false the store
    // gets no state path.
    void makeStore(PersistedMonitorState state = {}, bool withFile = true)
    {
        MonitorStoreServices s = services();
        s.client = openRouter;
        s.deepSeekClient = deepSeek;
        s.releaseChecker = releases;
        s.notifications = notifications;
        s.providerScanner = gatedScanner;
        // The deleter opens the gates before deleting, so that work still held at one can end
        // rather than keep the store's destructor waiting. It holds its own reference to the gates
        // and so does not rely on the fixture's.
        storePtr = StorePtr{new actions::ObservedStore(withFile ? std::optional{statePath()} : std::nullopt,
                                                       std::move(state), std::move(s), false),
                            [g = gates](actions::ObservedStore* doomed) {
                                g->releaseAll();
                                delete doomed;
                            }};
        storePtr->gates = gates;
        // The store asks the keyring at construction; its answer must not land
        // in the middle of a test's before-and-after comparison.
        await(storePtr->awaitStoredKeyCheck());
    }

    [[nodiscard]] actions::ObservedStore& store() const { return *storePtr; }

    // Builds the page as the dashboard would, in a window of `size`, and shows it.
    SettingsView* open(SettingsTab tab, QSize size = {940, 860}, bool show = true)
    {
        // The old page goes before the new one is built, so the two never watch the store
        // together. Pointers kept from an earlier open() or content() are dead after this.
        window.reset();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new SettingsView(SettingsPageContext{store(), environment, tab}, pageFactory(tab), window.get());
        layout->addWidget(view);
        window->resize(size);
        if (show) {
            window->show();
            QApplication::processEvents();
        }
        return view;
    }

    // Null when the content is of another type, so callers assert on it before use. It needs an
    // earlier open().
    template <typename T> [[nodiscard]] T* content() const { return qobject_cast<T*>(view->content()); }

    ~SettingsFixture()
    {
        // The page was given a reference to the store, and its widgets may still use it while they
        // are destroyed, so the window goes first.
        window.reset();
        storePtr.reset();
    }

private:
    static SettingsPageFactory pageFactory(SettingsTab tab)
    {
        // The About page is a plain label here; the other tabs get the page that
        // settingsPageFactory supplies.
        if (tab == SettingsTab::about) {
            return [](const SettingsPageContext&, QWidget* parent) -> QWidget* {
                auto* about = new QLabel(QStringLiteral("About page"), parent);
                about->setObjectName(QStringLiteral("aboutPage"));
                return about;
            };
        }
        return settingsPageFactory(tab);
    }
};

}  // namespace tallyglass::test
