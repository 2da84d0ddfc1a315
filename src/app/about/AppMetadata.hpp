#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QUrl>

namespace tallyglass {

// What the running program states about itself: its version texts and the
// update framework's two entries. A desktop build carries no update framework,
// so those two stay empty.
struct BundleInfo {
    std::optional<QString> shortVersion;
    std::optional<QString> buildVersion;
    std::optional<QString> updateFeedURL;
    std::optional<QString> updatePublicKey;

    // Read anew at each call from the application object.
    [[nodiscard]] static BundleInfo main();
};

// One row of the About page's support card.
struct SupportLinkItem {
    QString title;
    QString detail;
    QString systemImage;
    QUrl destination;

    friend bool operator==(const SupportLinkItem&, const SupportLinkItem&) = default;
};

// Version texts and the maker's support links, as our build sets them.
namespace AppMetadata {

// Empty when the build sets no support mailbox.
[[nodiscard]] const QUrl& supportEmailURL();
// Empty when the build sets no website.
[[nodiscard]] const QUrl& websiteURL();
[[nodiscard]] QString supportMailbox();
[[nodiscard]] QString makerDisplayName();
[[nodiscard]] QString makerNotice();

// The stated short version, else the fallback.
[[nodiscard]] QString shortVersion(const BundleInfo& info = BundleInfo::main());
// "2.3 (45)", "2.3", or empty without a short version.
[[nodiscard]] QString versionSummary(const BundleInfo& info = BundleInfo::main());
// "Version " and the summary, or the short version when the summary is empty.
[[nodiscard]] QString versionCapsuleText(const BundleInfo& info = BundleInfo::main());
// The host of a website address; the maker's name when it has none.
[[nodiscard]] QString websiteDetail(const QUrl& url);

// "Email support" and "Visit our website", in this order, each left out when
// its value is empty.
[[nodiscard]] std::vector<SupportLinkItem> supportLinks(const QString& mailbox, const QString& website);
// The rows for the values of our build.
[[nodiscard]] std::vector<SupportLinkItem> supportLinks();

}  // namespace AppMetadata

}  // namespace tallyglass
