#pragma once

#include <QString>

namespace tallyglass {

// One writer per data folder. The single-instance lock lives in the runtime
// folder, which differs between two starts that share a home from different
// environments (another login, `sudo -E`, a container); this lock lives
// beside the state file itself, so such starts meet here. It is held on an
// open file until the process ends, and the kernel lets go of it however
// the process ends.
class DataFolderLock {
public:
    static inline const QString fileName = QStringLiteral("tallyglass.lock");

    enum class Outcome {
        // This process may write the folder.
        held,
        // Another process writes it.
        heldByAnother,
        // The lock could not be taken: see errorText().
        failed,
    };

    explicit DataFolderLock(QString folder);
    ~DataFolderLock();

    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Makes the folder when it is missing and takes the lock, without waiting.
    Outcome take();
    [[nodiscard]] bool isHeld() const { return m_descriptor >= 0; }

    [[nodiscard]] const QString& folder() const { return m_folder; }
    // Why the last take() failed.
    [[nodiscard]] const QString& errorText() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    int m_descriptor = -1;
};

}  // namespace tallyglass
