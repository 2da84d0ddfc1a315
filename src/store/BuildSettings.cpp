#include "store/BuildSettings.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "BuildContacts.hpp"

namespace tallyglass::build {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1")) {
        return true;
    }
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return false;
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        if (part.isEmpty() || part.size() > 3) {
            return false;
        }
        for (const QChar c : part) {
            if (!c.isDigit()) {
                return false;
            }
        }
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value > 255 || (i == 0 && value != 127)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isAcceptableOverride(std::string_view url)
{
    const QUrl parsed{QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode};
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    return scheme == QLatin1String("http") && isLoopbackHost(parsed.host());
}

std::string resolvedAddress(const char* variable, std::string_view builtIn)
{
    const QByteArray value = qgetenv(variable);
    if (!value.isEmpty() && isAcceptableOverride(std::string_view{value.constData(), static_cast<std::size_t>(value.size())})) {
        return value.toStdString();
    }
    return std::string{builtIn};
}

std::string_view supportMailbox()
{
    return contacts::supportMailbox;
}

std::string_view websiteURL()
{
    return contacts::websiteURL;
}

std::string openRouterBaseURL()
{
    return resolvedAddress(openRouterBaseURLVariable, defaultOpenRouterBaseURL);
}

std::string deepSeekBaseURL()
{
    return resolvedAddress(deepSeekBaseURLVariable, defaultDeepSeekBaseURL);
}

std::string releaseFeedURL()
{
    return resolvedAddress(releaseFeedURLVariable, defaultReleaseFeedURL);
}

}  // namespace tallyglass::build
