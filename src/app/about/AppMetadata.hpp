#pragma once

#include <optional>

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

// Version texts and the maker's two fixed support links.
namespace AppMetadata {

[[nodiscard]] const QUrl& supportEmailURL();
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

}  // namespace AppMetadata

}  // namespace tallyglass
