#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>

#include "store/PersistedMonitorState.hpp"

namespace tallyglass {

// Reading and writing the one JSON file that holds the store's state.
namespace stateFile {

inline constexpr const char* newerFormatMessage =
    "Local data belongs to a newer app version. Saving is paused to protect the original file.";
inline constexpr const char* preservedMessagePrefix = "Unreadable local data was preserved at ";
inline constexpr const char* backupFailedMessage =
    "Could not read or back up local data. Saving is paused to protect the original file.";
inline constexpr const char* saveFailedPrefix = "Could not save local data: ";
inline constexpr const char* savingPausedMarker = "Saving is paused";

// For a folder that cannot be written, with why (the system's words).
[[nodiscard]] std::string readOnlyMessage(const std::string& reason);

// A larger file is set aside unread. Every list and text the state keeps is
// bounded (stateBounds): the largest state those bounds allow, every text and
// number at its longest, encodes to about 6.6 MB, and with the texts real
// accounts write to under 3 MB. A stop while the start reads the file ends
// it at once.
inline constexpr std::size_t maxBytes = std::size_t{10} << 20;

struct LoadResult {
    PersistedMonitorState state;
    std::optional<std::string> message;
    // The file held more than the state keeps (stateBounds), or a value or
    // record that did not read: `state` is what is left, and the file should
    // be written again.
    bool wasHeldToBounds = false;
};

// "Tallyglass/state.json" in the per-user data folder (the home folder when
// the system names none). The folder is created by the first write.
[[nodiscard]] QString defaultLocation();

// Never fails: a missing file gives a fresh record, a newer format gives a
// fresh record and a message that pauses saving, and an unreadable file is
// set aside before the fresh record is returned: one that was read is copied,
// one that could not be read or is larger than maxBytes is renamed, unread,
// the latter with a message that gives its size. A file is read leniently
// (json::LenientReading): one value that does not read is held or left out,
// one record that does not read is left out of its list; a file is
// unreadable only when it is no JSON object, names its format other than as
// a whole number, or its settings, budget or key profile do not read or a
// list is no list. What is read is held to stateBounds, and says whether reading
// or bounding changed it.
// Anything but a regular file (a FIFO, a device) is neither read nor set
// aside: it is kept, with a message that pauses saving.
[[nodiscard]] LoadResult load(const QString& path);

// The record as the file holds it: indented, keys sorted, times to the second
// in UTC. Throws when the record holds a value JSON cannot carry.
[[nodiscard]] QByteArray encode(const PersistedMonitorState& state);

// Replaces the file whole or not at all, owner-only; creates the folder
// (owner-only) when it is missing. Throws std::runtime_error with a
// description of what failed.
void writeAtomically(const QString& path, const QByteArray& bytes);

}  // namespace stateFile

}  // namespace tallyglass
