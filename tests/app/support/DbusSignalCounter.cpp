/*
 * Subscribes a slot to one D-Bus signal, then counts deliveries and keeps the latest arguments.
 */
#include "app/support/DbusSignalCounter.hpp"

#include <QDBusMessage>
#include <QVariant>

namespace tallyglass::apptest {

DbusSignalCounter::DbusSignalCounter(QDBusConnection connection, const QString& service, const QString& path,
                                     const QString& interface, const QString& name)
{
    m_connected = connection.connect(service, path, interface, name, this, SLOT(take(QDBusMessage)));
}

void DbusSignalCounter::take(const QDBusMessage& message)
{
    ++m_count;
    m_lastArguments.clear();
    for (const QVariant& argument : message.arguments()) {
        // An argument without a text form is added as an empty string, so the positions still
        // match the signal's.
        m_lastArguments << argument.toString();
    }
}

}  // namespace tallyglass::apptest
