/*
 * Binds a folder onto itself, remounts it read-only and detaches it on destruction.
 */
#include "app/support/ReadOnlyFolder.hpp"

#include <sys/mount.h>

#include <QFile>

namespace tallyglass::apptest {

ReadOnlyFolder::ReadOnlyFolder(QString folder) : m_folder(std::move(folder))
{
    const QByteArray path = QFile::encodeName(m_folder);
    // On failure m_mounted stays false, so the destructor unmounts nothing.
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        return;
    }
    m_mounted = true;
    // A bind mount takes read-only only when it is mounted again.
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        ::umount2(path.constData(), MNT_DETACH);
        // Keeps the destructor from unmounting again, which could hit a mount made by someone
        // else.
        m_mounted = false;
    }
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_mounted) {
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
}

}  // namespace tallyglass::apptest
