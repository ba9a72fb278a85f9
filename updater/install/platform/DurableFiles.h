#pragma once

#include <QString>

// File operations whose result survives a crash or a power cut. One implementation per operating system.
namespace kivoupdate {

// Forces a file's bytes to the disk.
bool syncFile(const QString& path);
// Forces a folder's entries (new names, renames) to the disk; nothing to do where the system does it itself.
bool syncFolder(const QString& path);
// Puts from in the place of to in one step: at every instant to names either the old file or the new one.
// The folders are then synced as far as the file system allows.
bool replaceFile(const QString& from, const QString& to);
// Gives an existing file a second name in the same file system; false where that is not possible.
bool linkFile(const QString& existing, const QString& newName);

} // namespace kivoupdate
