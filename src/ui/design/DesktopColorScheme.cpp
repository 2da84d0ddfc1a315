#include "ui/design/DesktopColorScheme.hpp"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "ui/design/Appearance.hpp"

namespace tallyglass {

namespace {
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value once in ReadOne and twice in the older Read.
QVariant unwrap(QVariant value)
{
    for (int depth = 0; depth < 3; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
        } else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            QDBusVariant inner;
            value.value<QDBusArgument>() >> inner;
            value = inner.variant();
        } else {
            break;
        }
    }
    return value;
}
}  // namespace

DesktopColorScheme::DesktopColorScheme(Appearance& appearance, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_appearance(appearance), m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        QMetaObject::invokeMethod(this, &DesktopColorScheme::ready, Qt::QueuedConnection);
        return;
    }
    // The signature is given, so that a signal of another shape never reaches the slot.
    m_followsChanges = m_bus.connect(service, path, interface, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                                     this, SLOT(onSettingChanged(QDBusMessage)));
    if (!m_followsChanges) {
        qWarning("Cannot follow the desktop's light/dark switch: %s", qUtf8Printable(m_bus.lastError().message()));
    }
    readInitial();
}

void DesktopColorScheme::readInitial()
{
    auto message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    message << appearanceNamespace << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError()) {
            take(reply.argumentAt(0));
        }
        call->deleteLater();
        emit ready();
    });
}

void DesktopColorScheme::onSettingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3) {
        return;
    }
    if (arguments.at(0).toString() == appearanceNamespace && arguments.at(1).toString() == colorSchemeKey) {
        take(arguments.at(2));
    }
}

void DesktopColorScheme::take(const QVariant& value)
{
    const QVariant plain = unwrap(value);
    bool ok = false;
    const uint raw = plain.toUInt(&ok);
    if (!ok) {
        return;
    }
    // "No preference" (GNOME sends it when its dark style is turned off) falls
    // back to the platform's own look, also after an earlier dark or light.
    m_appearance.setDesktopScheme(schemeFromPortalValue(raw).value_or(m_appearance.platformScheme()));
}

}  // namespace tallyglass
