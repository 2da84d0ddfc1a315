#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "app/about/AppMetadata.hpp"

namespace tallyglass {

// A software-update framework's standard updater, as the update wrapper uses
// it. No such framework ships for this desktop; the interface is what one
// would plug into.
class UpdaterController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] virtual bool canCheckForUpdates() const = 0;
    [[nodiscard]] virtual bool automaticallyChecksForUpdates() const = 0;
    [[nodiscard]] virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void startUpdater() = 0;
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged(bool value);
    void automaticallyChecksForUpdatesChanged(bool value);
    void automaticallyDownloadsUpdatesChanged(bool value);
};

// Makes the updater from the feed and key entries; none where there is no framework.
using UpdaterFactory = std::function<std::unique_ptr<UpdaterController>(const BundleInfo&)>;

// The update wrapper: inert until start(), and inert for good unless the
// program states both an update feed and a signing key and an update framework
// is at hand. While inert every update button uses the application's own
// release check.
class AppUpdates : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically NOTIFY checksAutomaticallyChanged)
    Q_PROPERTY(bool installsAutomatically READ installsAutomatically NOTIFY installsAutomaticallyChanged)

public:
    explicit AppUpdates(UpdaterFactory factory = {}, std::function<BundleInfo()> info = &BundleInfo::main,
                        QObject* parent = nullptr);
    ~AppUpdates() override;

    AppUpdates(const AppUpdates&) = delete;
    AppUpdates& operator=(const AppUpdates&) = delete;

    [[nodiscard]] bool canCheck() const { return m_canCheck; }
    [[nodiscard]] bool checksAutomatically() const { return m_checksAutomatically; }
    [[nodiscard]] bool installsAutomatically() const { return m_installsAutomatically; }
    [[nodiscard]] UpdaterController* controller() const { return m_controller.get(); }

    // Creates and starts the updater once, when the program is configured
    // for one; a later call changes nothing.
    void start();

signals:
    void canCheckChanged();
    void checksAutomaticallyChanged();
    void installsAutomaticallyChanged();
    void controllerChanged();

private:
    void setFlag(bool& field, bool value, void (AppUpdates::*changed)());

    UpdaterFactory m_factory;
    std::function<BundleInfo()> m_info;
    std::unique_ptr<UpdaterController> m_controller;
    bool m_canCheck = false;
    bool m_checksAutomatically = false;
    bool m_installsAutomatically = false;
};

}  // namespace tallyglass
