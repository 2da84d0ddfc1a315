#include "app/shell/DataFolderLock.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace tallyglass {

namespace {

QString reason(int error)
{
    return QString::fromStdString(std::error_code{error, std::system_category()}.message());
}

}  // namespace

DataFolderLock::DataFolderLock(QString folder) : m_folder(std::move(folder)) {}

DataFolderLock::~DataFolderLock()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

DataFolderLock::Outcome DataFolderLock::outcomeOfError(int error)
{
    switch (error) {
    // A read-only file system, or a folder this user may not write: what is
    // there can still be read, and nothing can be saved over it.
    case EROFS:
    case EACCES:
        return Outcome::readOnly;
    default:
        return Outcome::failed;
    }
}

DataFolderLock::Outcome DataFolderLock::take()
{
    if (m_descriptor >= 0) {
        return Outcome::held;
    }
    m_error.clear();
    // A folder made here is the state file's, and as private as the store makes it.
    const std::filesystem::path folder{QFile::encodeName(m_folder).toStdString()};
    std::error_code made;
    if (std::filesystem::create_directories(folder, made)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, made);
    }
    if (made) {
        m_error = QString::fromStdString(made.message());
        return outcomeOfError(made.default_error_condition().value());
    }
    // Not inherited by the commands the program runs, which could outlive it
    // and keep the folder locked; not followed when it is a link, which would
    // make the file somewhere else; readable by the owner alone.
    const QByteArray path = QFile::encodeName(QDir{m_folder}.filePath(fileName));
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        const int error = errno;
        m_error = reason(error);
        return outcomeOfError(error);
    }
    int locked = 0;
    do {
        locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) {
            return Outcome::heldByAnother;
        }
        m_error = reason(error);
        return Outcome::failed;
    }
    m_descriptor = descriptor;
    return Outcome::held;
}

}  // namespace tallyglass
