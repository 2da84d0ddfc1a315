#include "store/AtomicFile.hpp"

#include <algorithm>
#include <optional>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace tallyglass {

namespace {

[[noreturn]] void fail(const std::string& what, int error)
{
    throw std::runtime_error(what + ": " + std::generic_category().message(error) + ".");
}

// The file being written beside the target, open: closed, and removed unless
// it was renamed into place.
class PendingFile {
public:
    PendingFile(QByteArray path, int descriptor) : m_path(std::move(path)), m_descriptor(descriptor) {}
    ~PendingFile()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        if (!m_renamed) {
            ::unlink(m_path.constData());
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    [[nodiscard]] const char* path() const { return m_path.constData(); }
    // Some file systems report a failed write only here.
    [[nodiscard]] bool close()
    {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return ::close(descriptor) == 0;
    }
    void renamed() { m_renamed = true; }

private:
    QByteArray m_path;
    int m_descriptor;
    bool m_renamed = false;
};

// Pending files are named after the file they replace, a mark of this
// program's own and a random 64-bit number in base 36, padded to one length:
// no name a person gives a copy by hand ("state.json.bak",
// "state.json.202501011200") has that form.
const QByteArray pendingMark = QByteArrayLiteral(".tallyglass-pending-");
constexpr qsizetype pendingSuffixLength = 13;  // 2^64 - 1 in base 36

QByteArray randomPendingSuffix()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 36).rightJustified(pendingSuffixLength, '0');
}

bool isPendingSuffix(const QByteArray& suffix)
{
    if (suffix.size() != pendingSuffixLength) {
        return false;
    }
    const bool base36 = std::all_of(suffix.begin(), suffix.end(),
                                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
    bool fits = false;
    static_cast<void>(suffix.toULongLong(&fits, 36));
    return base36 && fits;
}

// As many links as the kernel follows in one path before it calls it a loop.
constexpr int maxLinksFollowed = 40;

// What the link at `link` holds; absent when `link` is no symbolic link.
std::optional<QByteArray> linkContent(const QByteArray& link)
{
    QByteArray content(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(link.constData(), content.data(), static_cast<std::size_t>(content.size()));
        if (length < 0) {
            return std::nullopt;
        }
        if (length < content.size()) {
            content.truncate(length);
            return content;
        }
        content.resize(content.size() * 2);
    }
}

}  // namespace

QString replacedFile(const QString& path)
{
    QByteArray current = QFile::encodeName(path);
    int followed = 0;
    while (const std::optional<QByteArray> content = linkContent(current)) {
        if (followed == maxLinksFollowed) {
            fail("Could not follow the link " + path.toStdString(), ELOOP);
        }
        ++followed;
        if (content->startsWith('/')) {
            current = *content;
        } else {
            const qsizetype slash = current.lastIndexOf('/');
            current = slash < 0 ? *content : current.left(slash + 1) + *content;
        }
    }
    const QString target = QFile::decodeName(current);
    if (followed > 0 && !QFileInfo{QFileInfo{target}.absolutePath()}.isDir()) {
        throw std::runtime_error("Could not write " + target.toStdString() + ", where the link " + path.toStdString() +
                                 " leads: its folder does not exist.");
    }
    return target;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const QString target = replacedFile(path);
    const std::string shown = target.toStdString();
    const QByteArray targetName = QFile::encodeName(target);

    QByteArray pendingName;
    int descriptor = -1;
    int openError = 0;
    do {
        pendingName = targetName + pendingMark + randomPendingSuffix();
        descriptor = ::open(pendingName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        openError = errno;
    } while (descriptor < 0 && openError == EEXIST);
    if (descriptor < 0) {
        fail("Could not create a file beside " + shown, openError);
    }
    PendingFile pending{pendingName, descriptor};

    const auto total = static_cast<std::size_t>(bytes.size());
    std::size_t written = 0;
    while (written < total) {
        const ssize_t count = ::write(descriptor, bytes.constData() + written, total - written);
        if (const int error = errno; count < 0 && error != EINTR) {
            fail("Could not write " + shown, error);
        }
        if (count < 0) {
            continue;
        }
        if (count == 0) {
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    if (written < total) {
        throw std::runtime_error("Could not write " + shown + ": only " + std::to_string(written) + " of " +
                                 std::to_string(total) + " bytes were written.");
    }
    if (::fsync(descriptor) != 0) {
        const int error = errno;
        fail("Could not flush " + shown + " to the disk", error);
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        const int error = errno;
        fail("Could not check " + shown, error);
    }
    if (info.st_size != static_cast<off_t>(total)) {
        throw std::runtime_error("Could not write " + shown + ": the file holds " + std::to_string(info.st_size) +
                                 " of " + std::to_string(total) + " bytes.");
    }
    if (!pending.close()) {
        const int error = errno;
        fail("Could not write " + shown, error);
    }
    if (::rename(pending.path(), targetName.constData()) != 0) {
        const int error = errno;
        fail("Could not replace " + shown, error);
    }
    pending.renamed();

    // The rename itself reaches the disk only with its folder.
    const QByteArray folderName = QFile::encodeName(QFileInfo{target}.absolutePath());
    const int folder = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        fail("Could not flush the folder of " + shown + " to the disk", error);
    }
    const int synced = ::fsync(folder);
    const int error = errno;
    ::close(folder);
    // A file system that keeps no folder state to flush says so with EINVAL.
    if (synced != 0 && error != EINVAL) {
        fail("Could not flush the folder of " + shown + " to the disk", error);
    }
}

void removeAbandonedPendingFiles(const QString& path)
{
    QFileInfo target;
    try {
        target = QFileInfo{replacedFile(path)};
    } catch (const std::runtime_error&) {
        // Links that lead nowhere: no save could have begun beside them.
        return;
    }
    const QByteArray prefix = QFile::encodeName(target.fileName()) + pendingMark;
    const QDir folder = target.dir();
    // Pending files are plain files: links, folders and special files that
    // happen to match are someone else's.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QByteArray encoded = QFile::encodeName(name);
        if (encoded.startsWith(prefix) && isPendingSuffix(encoded.sliced(prefix.size()))) {
            QFile::remove(folder.filePath(name));
        }
    }
}

}  // namespace tallyglass
