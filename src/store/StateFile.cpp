#include "store/StateFile.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include "core/model/Json.hpp"
#include "core/model/FileReading.hpp"
#include "store/AtomicFile.hpp"

namespace tallyglass::stateFile {

namespace {

constexpr QFileDevice::Permissions ownerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A file whose schemaVersion is an integer above ours came from a newer build.
bool declaresNewerFormat(const std::string& bytes)
{
    const Json parsed = Json::parse(bytes, nullptr, false);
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

LoadResult preserveUnreadable(const QString& path)
{
    const QFileInfo info{path};
    const QString copyPath =
        info.dir().filePath(info.completeBaseName() + QStringLiteral(".recovered-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"));
    if (!QFile::copy(path, copyPath)) {
        return {PersistedMonitorState{}, std::string{backupFailedMessage}};
    }
    QFile::setPermissions(copyPath, ownerReadWrite);
    return {PersistedMonitorState{}, std::string{preservedMessagePrefix} + copyPath.toStdString() + "."};
}

}  // namespace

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
            return preserveUnreadable(path);
        }
        // Nothing that could be copied aside: it stays as it is, and no save
        // replaces it unseen.
        return {PersistedMonitorState{}, std::string{backupFailedMessage}};
    }
    if (declaresNewerFormat(*bytes)) {
        return {PersistedMonitorState{}, std::string{newerFormatMessage}};
    }
    try {
        return {decodeJson<PersistedMonitorState>(*bytes), std::nullopt};
    } catch (const std::exception&) {
        // Whatever the record could not make sense of: keep the bytes aside and
        // run on a fresh record.
        return preserveUnreadable(path);
    }
}

QByteArray encode(const PersistedMonitorState& state)
{
    const Json j = json::encode(state);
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
