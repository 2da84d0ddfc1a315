/*
 * Brings up an updater when the program is configured for one and mirrors its three flags, so that
 * readers need not hold the controller. Until start() succeeds the flags are false and
 * controller() is null.
 */
#include "app/updates/AppUpdates.hpp"

namespace tallyglass {

AppUpdates::AppUpdates(UpdaterFactory factory, std::function<BundleInfo()> info, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)), m_info(std::move(info))
{
}

AppUpdates::~AppUpdates() = default;

void AppUpdates::setFlag(bool& field, bool value, void (AppUpdates::*changed)())
{
    // The field is written before the signal, so a listener reads the new value; an unchanged
    // value stays silent.
    if (field != value) {
        field = value;
        emit(this->*changed)();
    }
}

void AppUpdates::start()
{
    // A call that ended without a controller leaves nothing behind, so a later one tries again.
    if (m_controller) {
        return;
    }
    const BundleInfo info = m_info ? m_info() : BundleInfo{};
    if (!info.updateFeedURL || !info.updatePublicKey || !m_factory) {
        return;
    }
    m_controller = m_factory(info);
    if (!m_controller) {
        return;
    }
    UpdaterController* updater = m_controller.get();
    // Connected before the values are first read, and before the updater starts, so changes it
    // signals from then on reach the flags.
    connect(updater, &UpdaterController::canCheckForUpdatesChanged, this,
            [this](bool value) { setFlag(m_canCheck, value, &AppUpdates::canCheckChanged); });
    connect(updater, &UpdaterController::automaticallyChecksForUpdatesChanged, this,
            [this](bool value) { setFlag(m_checksAutomatically, value, &AppUpdates::checksAutomaticallyChanged); });
    connect(updater, &UpdaterController::automaticallyDownloadsUpdatesChanged, this,
            [this](bool value) { setFlag(m_installsAutomatically, value, &AppUpdates::installsAutomaticallyChanged); });
    setFlag(m_canCheck, updater->canCheckForUpdates(), &AppUpdates::canCheckChanged);
    setFlag(m_checksAutomatically, updater->automaticallyChecksForUpdates(), &AppUpdates::checksAutomaticallyChanged);
    setFlag(m_installsAutomatically, updater->automaticallyDownloadsUpdates(),
            &AppUpdates::installsAutomaticallyChanged);
    // Sent once the flags are filled in, so a listener finds the controller and its state
    // together.
    emit controllerChanged();
    updater->startUpdater();
}

}  // namespace tallyglass
