#pragma once
// The whole-file reader and writer of platform/ (ReadFile.h, ReplaceFile.h) for the windows,
// which name files as QString and hold their bytes as QByteArray. Messages name the file.
#include <QByteArray>
#include <QString>

#include "ReadFile.h"
#include "ReplaceFile.h"

namespace platform {

// The name as the system spells it.
std::string LocalFileName(const QString& path);

// Reads a regular file within `limit` whole; on failure `bytes` is empty and `error` says why.
bool ReadFileBytes(const QString& path, QByteArray& bytes, QString& error, std::uint64_t limit = kMaxReadBytes);

// The same for a text editor, which holds text: a file with a NUL byte would show and save
// only what stands before it, so such a file is refused with a message rather than cut.
bool ReadEditableFile(const QString& path, QByteArray& bytes, QString& error);

// Replaces the file with exactly `bytes` (a new file renamed over it); on failure the old
// file is whole and `error` says why.
bool ReplaceFileBytes(const QString& path, const QByteArray& bytes, QString& error,
                      LinkHandling links = LinkHandling::ReplaceLink);

}  // namespace platform
