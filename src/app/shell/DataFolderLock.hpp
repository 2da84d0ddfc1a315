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
        // The folder, or the home it would go in, cannot be written: no
        // process writes it, so there is no writer to keep out. See
        // errorText() for why.
        readOnly,
        // The lock could not be taken: see errorText().
        failed,
    };

    // What a lock that could not be made or opened with `error` (an errno
    // value) comes to.
    [[nodiscard]] static Outcome outcomeOfError(int error);

    explicit DataFolderLock(QString folder);
    ~DataFolderLock();

    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Makes the folder when it is missing and takes the lock, without waiting.
    Outcome take();
    [[nodiscard]] bool isHeld() const { return m_descriptor >= 0; }

    [[nodiscard]] const QString& folder() const { return m_folder; }
    // Why the last take() failed or found the folder read-only.
    [[nodiscard]] const QString& errorText() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    int m_descriptor = -1;
};

}  // namespace tallyglass
