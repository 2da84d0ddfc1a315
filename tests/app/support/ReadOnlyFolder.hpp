#pragma once

#include <QString>

namespace tallyglass::apptest {

// Makes an existing folder read-only for as long as it lives, as a read-only
// file system is: the folder is mounted over itself read-only, so that even
// root cannot write it. Needs the right to mount; where the machine denies it,
// isReadOnly() is false and the folder is left as it was.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    [[nodiscard]] bool isReadOnly() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

}  // namespace tallyglass::apptest
