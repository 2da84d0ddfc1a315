/*
 * Takes and gives back keep-awake inhibitions over D-Bus, and turns UPower's properties into a
 * battery state. acquireAssertion chooses the logind or the screen-saver call by kind, checks the
 * shape of the reply and wraps the descriptor or cookie in an assertion object that owns it. The
 * inhibition ends through release() or in the destructor, and each assertion has a mutex so that
 * two threads cannot both give it back. Failed acquisitions throw KeepAwakePowerError, while
 * batteryState answers trouble with an absent or less complete state.
 */
#include "platform/LinuxKeepAwakePowerBackend.hpp"

#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

namespace tallyglass {

namespace {

// Applies to each blocking call on its own. A batteryState() run over three devices makes five
// calls, so a slow bus can hold the caller for up to about 25 seconds.
constexpr int callTimeoutMs = 5000;

const QString applicationName = QStringLiteral("Tallyglass");

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString upowerInterface = QStringLiteral("org.freedesktop.UPower");
const QString upowerDeviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr uint upowerBatteryType = 2;

// An error message gives its D-Bus error name as the reason. A reply of the wrong shape has no
// such name, hence the fixed text.
[[noreturn]] void throwFailure(const char* operation, const QDBusMessage& reply)
{
    const QString reason = reply.type() == QDBusMessage::ErrorMessage ? reply.errorName()
                                                                       : QStringLiteral("unexpected reply");
    throw KeepAwakePowerError(operation, reason.toStdString());
}

// The held inhibitor file descriptor. close() frees the descriptor whatever it
// returns, so a release never has anything to retry.
class LogindInhibitor final : public KeepAwakeAssertion {
public:
    explicit LogindInhibitor(int fd) : m_fd(fd) {}
    ~LogindInhibitor() override { release(); }
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    void release() override
    {
        const std::lock_guard lock(m_mutex);
        // -1 marks a descriptor already given back. Without it the destructor would close the
        // number again after an explicit release(), and by then it could belong to an unrelated
        // file.
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    std::mutex m_mutex;
    int m_fd;
};

// A screen-saver inhibition, given back by its cookie.
class ScreenSaverInhibition final : public KeepAwakeAssertion {
public:
    ScreenSaverInhibition(QDBusConnection bus, uint cookie) : m_bus(std::move(bus)), m_cookie(cookie) {}
    ~ScreenSaverInhibition() override
    {
        // Sends UnInhibit without waiting for the answer, since a destructor must not throw as
        // release() may. The cookie is still set if release() was never called or failed, so this
        // is also a last try after a failure.
        const std::lock_guard lock(m_mutex);
        if (m_cookie) {
            m_bus.send(unInhibit(*m_cookie));
        }
    }
    ScreenSaverInhibition(const ScreenSaverInhibition&) = delete;
    ScreenSaverInhibition& operator=(const ScreenSaverInhibition&) = delete;

    void release() override
    {
        // Held across the blocking call, so a second caller waits and then finds the cookie gone
        // instead of sending UnInhibit twice.
        const std::lock_guard lock(m_mutex);
        if (!m_cookie) {
            return;
        }
        const QDBusMessage reply = m_bus.call(unInhibit(*m_cookie), QDBus::Block, callTimeoutMs);
        // A screen saver that has left the bus took its inhibitions with it.
        const bool serviceGone = reply.type() == QDBusMessage::ErrorMessage &&
                                 (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
                                  reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"));
        if (reply.type() != QDBusMessage::ReplyMessage && !serviceGone) {
            throwFailure(KeepAwakePowerError::endOperation, reply);
        }
        // Not reached after a throw: the cookie then stays and release() can be called again.
        m_cookie.reset();
    }

private:
    static QDBusMessage unInhibit(uint cookie)
    {
        auto message = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverInterface,
                                                      QStringLiteral("UnInhibit"));
        // Must stay a uint, because QtDBus derives the wire type of an argument from its C++ type.
        message << cookie;
        return message;
    }

    std::mutex m_mutex;
    QDBusConnection m_bus;
    // Empty once given back. An optional rather than a zero marker, so a cookie of 0 is released
    // like any other.
    std::optional<uint> m_cookie;
};

std::optional<double> finiteNumber(const QVariant& value)
{
    bool ok = false;
    if (!value.isValid() || !value.canConvert<double>()) {
        return std::nullopt;
    }
    // QVariant would turn the string "2" into 2.0 and true into 1.0, so text and Booleans are
    // refused before the conversion.
    const auto id = value.metaType().id();
    if (id == QMetaType::QString || id == QMetaType::Bool) {
        return std::nullopt;
    }
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

// Properties.Get wraps its value in a D-Bus variant. This takes off one layer and passes plain
// values through, so it can be used on either form.
QVariant unwrapped(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        return value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

LinuxKeepAwakePowerBackend::LinuxKeepAwakePowerBackend(QDBusConnection systemBus, QDBusConnection sessionBus)
    : m_systemBus(std::move(systemBus)), m_sessionBus(std::move(sessionBus))
{
}

std::unique_ptr<KeepAwakeAssertion> LinuxKeepAwakePowerBackend::acquireAssertion(KeepAwakeAssertionKind kind)
{
    switch (kind) {
    case KeepAwakeAssertionKind::system:
        return inhibitSleep();
    case KeepAwakeAssertionKind::display:
        return inhibitScreenSaver();
    }
    throw KeepAwakePowerError(KeepAwakePowerError::startOperation, "unknown assertion");
}

std::unique_ptr<KeepAwakeAssertion> LinuxKeepAwakePowerBackend::inhibitSleep()
{
    auto message = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
    // logind fixes the order: what to hold off, who asks, why, and the mode.
    message << QStringLiteral("sleep:idle") << applicationName
            << QString::fromUtf8(assertionName(KeepAwakeAssertionKind::system)) << QStringLiteral("block");
    const QDBusMessage reply = m_systemBus.call(message, QDBus::Block, callTimeoutMs);
    // The size is tested before constFirst(), which must not be called on an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        !reply.arguments().constFirst().canConvert<QDBusUnixFileDescriptor>()) {
        throwFailure(KeepAwakePowerError::startOperation, reply);
    }
    const auto descriptor = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid()) {
        throwFailure(KeepAwakePowerError::startOperation, reply);
    }
    // The reply's descriptor closes with the message; the inhibitor lives on our copy.
    const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // The copy is close-on-exec because the inhibitor lasts until its last descriptor closes: a
    // child program that inherited it would keep the machine awake after release().
    if (fd < 0) {
        throw KeepAwakePowerError(KeepAwakePowerError::startOperation, "no file descriptor left");
    }
    return std::make_unique<LogindInhibitor>(fd);
}

std::unique_ptr<KeepAwakeAssertion> LinuxKeepAwakePowerBackend::inhibitScreenSaver()
{
    auto message = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverInterface,
                                                  QStringLiteral("Inhibit"));
    message << applicationName << QString::fromUtf8(assertionName(KeepAwakeAssertionKind::display));
    const QDBusMessage reply = m_sessionBus.call(message, QDBus::Block, callTimeoutMs);
    // Asks for exactly a uint, since toUInt() gives 0 for a value it cannot convert, which would
    // pass for a cookie.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().constFirst().metaType() != QMetaType::fromType<uint>()) {
        throwFailure(KeepAwakePowerError::startOperation, reply);
    }
    // The inhibition gets its own handle to the session bus, so it can outlive this backend.
    return std::make_unique<ScreenSaverInhibition>(m_sessionBus, reply.arguments().constFirst().toUInt());
}

std::optional<KeepAwakeBatteryState> LinuxKeepAwakePowerBackend::batteryState()
{
    auto get = QDBusMessage::createMethodCall(upowerService, upowerPath, propertiesInterface, QStringLiteral("Get"));
    get << upowerInterface << QStringLiteral("OnBattery");
    const QDBusMessage onBatteryReply = m_systemBus.call(get, QDBus::Block, callTimeoutMs);
    if (onBatteryReply.type() != QDBusMessage::ReplyMessage || onBatteryReply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant onBattery = unwrapped(onBatteryReply.arguments().constFirst());

    // From here on a failure only loses devices: with an empty list the result can still say
    // whether the machine runs on battery.
    QList<QVariantMap> devices;
    const auto enumerate =
        QDBusMessage::createMethodCall(upowerService, upowerPath, upowerInterface, QStringLiteral("EnumerateDevices"));
    const QDBusReply<QList<QDBusObjectPath>> paths = m_systemBus.call(enumerate, QDBus::Block, callTimeoutMs);
    if (paths.isValid()) {
        for (const QDBusObjectPath& path : paths.value()) {
            auto getAll =
                QDBusMessage::createMethodCall(upowerService, path.path(), propertiesInterface, QStringLiteral("GetAll"));
            getAll << upowerDeviceInterface;
            const QDBusReply<QVariantMap> properties = m_systemBus.call(getAll, QDBus::Block, callTimeoutMs);
            // A device can vanish between the listing and this call. It is left out and the others
            // still count.
            if (properties.isValid()) {
                devices.append(properties.value());
            }
        }
    }
    return batteryStateFromUPower(onBattery, devices);
}

std::optional<KeepAwakeBatteryState> batteryStateFromUPower(const QVariant& onBattery, const QList<QVariantMap>& devices)
{
    if (onBattery.metaType() != QMetaType::fromType<bool>()) {
        return std::nullopt;
    }
    // Energies are summed instead of averaging percentages, so a larger battery weighs more. With
    // 30 of 50 and 10 of 20, charge is 40 and capacity 70, which gives 57; the mean of 60 and 50
    // would be 55.
    double charge = 0;
    double capacity = 0;
    for (const QVariantMap& device : devices) {
        const QVariant type = unwrapped(device.value(QStringLiteral("Type")));
        const QVariant powerSupply = unwrapped(device.value(QStringLiteral("PowerSupply")));
        const QVariant isPresent = unwrapped(device.value(QStringLiteral("IsPresent")));
        // Only batteries that power the machine; a mouse or headset battery is not one.
        const auto typeNumber = finiteNumber(type);
        if (!typeNumber || *typeNumber != upowerBatteryType) {
            continue;
        }
        // A missing property is an invalid QVariant and so not a Boolean: a device that does not
        // say it powers the machine is skipped. IsPresent below works the other way, and only an
        // explicit false excludes the device.
        if (powerSupply.metaType() != QMetaType::fromType<bool>() || !powerSupply.toBool()) {
            continue;
        }
        if (isPresent.metaType() == QMetaType::fromType<bool>() && !isPresent.toBool()) {
            continue;
        }
        const auto current = finiteNumber(unwrapped(device.value(QStringLiteral("Energy"))));
        const auto maximum = finiteNumber(unwrapped(device.value(QStringLiteral("EnergyFull"))));
        // Drops the battery from both sums, as counting its capacity without its charge would pull
        // the percentage down.
        if (!current || !maximum || *current < 0 || *maximum <= 0) {
            continue;
        }
        // A charge reported above the full value is capped, 52 of 50 counting as 50, so it cannot
        // push the result past 100.
        charge += std::fmin(*current, *maximum);
        capacity += *maximum;
    }
    KeepAwakeBatteryState state;
    state.onBattery = onBattery.toBool();
    // Guards the division. Without a usable battery, percent keeps its initial value and only
    // onBattery is filled in.
    if (capacity > 0) {
        state.percent = static_cast<int>(std::floor(charge * 100.0 / capacity));
    }
    return state;
}

}  // namespace tallyglass
