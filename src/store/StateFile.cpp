#include "store/StateFile.hpp"

#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include "core/model/FileReading.hpp"
#include "core/model/Json.hpp"
#include "core/model/LocaleFormat.hpp"
#include "store/AtomicFile.hpp"
#include "store/StateBounds.hpp"

namespace tallyglass::stateFile {

namespace {

constexpr QFileDevice::Permissions ownerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A file whose schemaVersion is an integer above ours came from a newer build.
bool declaresNewerFormat(const Json& parsed)
{
    if (!parsed.is_object()) {
        return false;
    }
    const auto it = parsed.find("schemaVersion");
    if (it == parsed.end()) {
        return false;
    }
    if (it->is_number_unsigned()) {
        return it->get<std::uint64_t>() > static_cast<std::uint64_t>(PersistedMonitorState::currentSchemaVersion);
    }
    try {
        return json::decode<std::int64_t>(*it) > PersistedMonitorState::currentSchemaVersion;
    } catch (const DecodingError&) {
        return false;
    }
}

// Beside `file`, named after it: "state.recovered-<UUID>.json".
QString recoveredPath(const QString& file)
{
    const QFileInfo info{file};
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".recovered-") +
                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"));
}

LoadResult preserved(const QString& aside)
{
    QFile::setPermissions(aside, ownerReadWrite);
    return {PersistedMonitorState{}, std::string{preservedMessagePrefix} + aside.toStdString() + "."};
}

// "9.4 MB", "8.6 GB": decimal units, one digit after the region's decimal mark.
std::string humanSize(qint64 bytes)
{
    const bool giga = bytes >= 1'000'000'000;
    const double amount = static_cast<double>(bytes) / (giga ? 1e9 : 1e6);
    return formatDecimal(amount, 1) + (giga ? " GB" : " MB");
}

// A file that was read but makes no sense: a copy keeps its bytes.
LoadResult copyAside(const QString& path)
{
    const QString copyPath = recoveredPath(path);
    if (!QFile::copy(path, copyPath)) {
        return {PersistedMonitorState{}, std::string{backupFailedMessage}};
    }
    return preserved(copyPath);
}

// A file too large to read, or one that cannot be read: renamed beside itself
// (the end of the links, when it is linked), which keeps every byte without
// reading or writing any of them, however large it claims to be.
LoadResult moveAside(const QString& path)
{
    const qint64 size = QFileInfo{path}.size();
    QString file;
    try {
        file = replacedFile(path);
    } catch (const std::runtime_error&) {
        return {PersistedMonitorState{}, std::string{backupFailedMessage}};
    }
    const QString aside = recoveredPath(file);
    // Not QFile::rename: where a rename fails, it falls back to copying.
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0) {
        return {PersistedMonitorState{}, std::string{backupFailedMessage}};
    }
    LoadResult result = preserved(aside);
    // Nothing is wrong with such a file but its size: say so, rather than
    // call it unreadable.
    if (size > static_cast<qint64>(maxBytes)) {
        result.message = "Local data of " + humanSize(size) + " is larger than Tallyglass reads; it was preserved at " +
                         aside.toStdString() + ".";
    }
    return result;
}

}  // namespace

std::string readOnlyMessage(const std::string& reason)
{
    return "Local data is read-only (" + reason + "). Saving is paused; changes last until Tallyglass quits.";
}

QString defaultLocation()
{
    // A fixed folder name: the file must not move when the application's
    // registered names change.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    return QDir{folder}.filePath(QStringLiteral("Tallyglass/state.json"));
}

LoadResult load(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        return {};
    }
    // A FIFO, a device or an endless file in its place must neither block the
    // start nor fill the memory.
    const std::optional<std::string> bytes = readSmallRegularFile(QFile::encodeName(path).toStdString(), maxBytes);
    if (!bytes) {
        if (QFileInfo{path}.isFile()) {
            return moveAside(path);
        }
        // Nothing that could be set aside: it stays as it is, and no save
        // replaces it unseen.
        return {PersistedMonitorState{}, std::string{backupFailedMessage}};
    }
    // Parsed once: the text of a large state takes longer to parse than
    // anything else the start does.
    Json parsed;
    try {
        parsed = json::parse(*bytes);
    } catch (const std::exception&) {
        return copyAside(path);
    }
    if (declaresNewerFormat(parsed)) {
        return {PersistedMonitorState{}, std::string{newerFormatMessage}};
    }
    try {
        // A value an earlier version or a hand left that does not read is
        // held or left out, and a record that does not read is left out of
        // its list, rather than the whole state set aside (LenientReading).
        // A file written before the state had its bounds, or by hand, is held
        // to them like anything the store keeps.
        const json::LenientReading leniently;
        auto state = json::decode<PersistedMonitorState>(parsed);
        const PersistedMonitorState read = state;
        stateBounds::apply(state);
        const bool held = leniently.changedAnything() || !(state == read);
        return {std::move(state), std::nullopt, held};
    } catch (const std::exception&) {
        // Whatever the record could not make sense of: keep the bytes aside and
        // run on a fresh record.
        return copyAside(path);
    }
}

QByteArray encode(const PersistedMonitorState& state)
{
    // What the store fills is bounded where it lands; a file is bounded
    // whatever was filled, so that no save outgrows the next start's cap.
    PersistedMonitorState bounded = state;
    stateBounds::apply(bounded);
    const Json j = json::encode(bounded);
    // Invalid UTF-8 inside a text (an error message taken from a response, say)
    // is replaced rather than failing every later save.
    const std::string text = j.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray{text.data(), static_cast<qsizetype>(text.size())};
}

void writeAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info{path};
    const QString folder = info.absolutePath();
    if (!QFileInfo{folder}.isDir()) {
        if (!QDir{}.mkpath(folder)) {
            throw std::runtime_error("Could not create the folder " + folder.toStdString() + ".");
        }
        QFile::setPermissions(folder, ownerOnlyFolder);
    }
    writeFileAtomically(path, bytes, S_IRUSR | S_IWUSR);
}

}  // namespace tallyglass::stateFile
