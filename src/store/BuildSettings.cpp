/*
 * Chooses each network address at run time: the three address functions hand their variable and
 * default to resolvedAddress, which reads the environment afresh on each call and falls back
 * silently when the value is rejected.
 */
#include "store/BuildSettings.hpp"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "BuildContacts.hpp"
#include "core/services/CurlHttpTransport.hpp"

namespace tallyglass::build {

bool isAcceptableOverride(std::string_view url)
{
    const QUrl parsed{QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode};
    // The host check also stops text without "//": "localhost:8080" parses as scheme "localhost"
    // with path "8080" and no host.
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    return scheme == QLatin1String("http") && isLoopbackHost(parsed.host().toStdString());
}

std::string resolvedAddress(const char* variable, std::string_view builtIn)
{
    const QByteArray value = qgetenv(variable);
    // An unset variable and an empty one both read as empty, so either keeps the built-in address.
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
