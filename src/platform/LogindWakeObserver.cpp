/*
 * Turns logind's resume signal into fired(). start() subscribes and stop() unsubscribes, with
 * m_observing recording whether the subscription took, so repeated calls do nothing and a failed
 * start() can be tried again.
 */
#include "platform/LogindWakeObserver.hpp"

#include <utility>

#include <QString>

namespace tallyglass {
namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString prepareForSleep = QStringLiteral("PrepareForSleep");

}  // namespace

LogindWakeObserver::LogindWakeObserver(QDBusConnection systemBus, QObject* parent)
    : EventSource{parent}
    , m_bus{std::move(systemBus)}
{
}

LogindWakeObserver::~LogindWakeObserver()
{
    stop();
}

void LogindWakeObserver::start()
{
    if (m_observing || !m_bus.isConnected()) {
        return;
    }
    // QtDBus only offers signal subscriptions by slot signature.
    m_observing = m_bus.connect(logindService, logindPath, logindManager, prepareForSleep, this,
                                SLOT(onPrepareForSleep(bool)));
}

void LogindWakeObserver::stop()
{
    if (!m_observing) {
        return;
    }
    // The arguments must match those in start(). SLOT() is only a string, so renaming the slot
    // still compiles and fails at run time.
    m_bus.disconnect(logindService, logindPath, logindManager, prepareForSleep, this, SLOT(onPrepareForSleep(bool)));
    m_observing = false;
}

void LogindWakeObserver::onPrepareForSleep(bool sleeping)
{
    // A true value announces the coming sleep and is ignored.
    if (!sleeping) {
        emit fired();
    }
}

}  // namespace tallyglass
