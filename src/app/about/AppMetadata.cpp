/*
 * Turns the build's settings and the application object's version into the texts and links an
 * About page shows. BundleInfo::main() takes a snapshot of the version values, and the version
 * functions format such a snapshot, so a caller can pass its own. supportLinks() feeds the build's
 * mailbox and website to the two-argument overload, which decides what rows there are.
 */
#include "app/about/AppMetadata.hpp"

#include <string_view>

#include <QCoreApplication>
#include <QVariant>

#include "store/BuildSettings.hpp"

namespace tallyglass {

namespace {

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Treats an empty text like a missing one, so callers have a single case to test and value_or()
// can supply a fallback.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (text && !text->isEmpty()) {
        return text;
    }
    return std::nullopt;
}

QUrl mailtoURL(const QString& mailbox)
{
    // Without this test an empty mailbox would give the bare text "mailto:", which is not an empty
    // URL.
    return mailbox.isEmpty() ? QUrl{} : QUrl{QStringLiteral("mailto:") + mailbox};
}

}  // namespace

BundleInfo BundleInfo::main()
{
    BundleInfo info;
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty()) {
        info.shortVersion = version;
    }
    if (auto* app = QCoreApplication::instance()) {
        // Taken only when the property holds a QString: an unset property or a number leaves
        // buildVersion without a value.
        if (const QVariant build = app->property("buildVersion"); build.typeId() == QMetaType::QString) {
            info.buildVersion = build.toString();
        }
    }
    return info;
}

namespace AppMetadata {

const QUrl& supportEmailURL()
{
    static const QUrl url = mailtoURL(supportMailbox());
    return url;
}

const QUrl& websiteURL()
{
    static const QUrl url{fromView(build::websiteURL())};
    return url;
}

QString supportMailbox()
{
    return fromView(build::supportMailbox());
}

QString makerDisplayName()
{
    return fromView(build::makerDisplayName);
}

QString makerNotice()
{
    return fromView(build::makerNotice);
}

QString shortVersion(const BundleInfo& info)
{
    return nonEmpty(info.shortVersion).value_or(fromView(build::fallbackShortVersion));
}

QString versionSummary(const BundleInfo& info)
{
    const auto shortText = nonEmpty(info.shortVersion);
    // A build number is not shown alone: without a short version it is dropped.
    if (!shortText) {
        return {};
    }
    if (const auto buildText = nonEmpty(info.buildVersion)) {
        return *shortText + QStringLiteral(" (") + *buildText + QLatin1Char(')');
    }
    return *shortText;
}

QString versionCapsuleText(const BundleInfo& info)
{
    const QString summary = versionSummary(info);
    return QStringLiteral("Version ") + (summary.isEmpty() ? shortVersion(info) : summary);
}

QString websiteDetail(const QUrl& url)
{
    // An address written without a scheme parses as a path, so it has no host and shows the
    // maker's name.
    const QString host = url.host();
    return host.isEmpty() ? makerDisplayName() : host;
}

std::vector<SupportLinkItem> supportLinks(const QString& mailbox, const QString& website)
{
    std::vector<SupportLinkItem> links;
    if (!mailbox.isEmpty()) {
        links.push_back({QStringLiteral("Email support"), mailbox, QStringLiteral("envelope"), mailtoURL(mailbox)});
    }
    if (!website.isEmpty()) {
        const QUrl url{website};
        links.push_back({QStringLiteral("Visit our website"), websiteDetail(url), QStringLiteral("globe"), url});
    }
    return links;
}

std::vector<SupportLinkItem> supportLinks()
{
    return supportLinks(supportMailbox(), fromView(build::websiteURL()));
}

}  // namespace AppMetadata

}  // namespace tallyglass
