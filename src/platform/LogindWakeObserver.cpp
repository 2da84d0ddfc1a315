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
    : QObject{parent}
    , m_bus{std::move(systemBus)}
{
    // QtDBus only offers signal subscriptions by slot signature.
    m_observing = m_bus.isConnected()
        && m_bus.connect(logindService, logindPath, logindManager, prepareForSleep, this,
                         SLOT(onPrepareForSleep(bool)));
}

LogindWakeObserver::~LogindWakeObserver()
{
    if (m_observing) {
        m_bus.disconnect(logindService, logindPath, logindManager, prepareForSleep, this,
                         SLOT(onPrepareForSleep(bool)));
    }
}

void LogindWakeObserver::onPrepareForSleep(bool sleeping)
{
    if (!sleeping) {
        emit didWake();
    }
}

}  // namespace tallyglass
