#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>

namespace tallyglass {

// Replaces the file at `path` with `bytes`, whole or not at all. The bytes go
// to a new file beside it, unbuffered, so that a full disk is seen at the
// write itself; that file must then hold every byte and reach the disk before
// it is renamed over `path`, and the folder is flushed after the rename.
// On any failure before the rename the old file stays as it was, and
// std::runtime_error names the step that failed, the file and the system's
// reason. A new file gets `mode` less the umask. When `path` is a symbolic
// link, it stays: the file at the end of its links is replaced, or created
// when it does not exist yet. Links that go round in a loop, or end in a
// folder that does not exist, fail the write and are left as they are.
void writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode);

// The file a write to `path` replaces: `path` itself, or when it is a
// symbolic link, the file at the end of its links, which need not exist yet.
// A relative link is read from the link's folder. Throws std::runtime_error
// when the links go round in a loop or end in a folder that does not exist.
[[nodiscard]] QString replacedFile(const QString& path);

// Removes the pending files that writes to `path` left behind when they were
// cut short (the process killed mid-write): plain files beside the file they
// were to replace, named as the writer names them, and nothing else. Only
// safe while nothing else can be writing to `path`. Failures are ignored: the
// files only take room.
void removeAbandonedPendingFiles(const QString& path);

}  // namespace tallyglass
