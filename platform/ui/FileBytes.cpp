/*
 * Carries file names, bytes and errors between the Qt types of the windows and the std::string
 * interface of the platform reader and writer. On success the error text is emptied.
 */
#include "FileBytes.h"

#include <QFile>

namespace platform {

// System calls need this encoded name; the messages below use the path's UTF-8 form instead.
std::string LocalFileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool ReadFileBytes(const QString& path, QByteArray& bytes, QString& error, std::uint64_t limit) {
  std::string data;
  const ReadResult r = ReadRegularFile(LocalFileName(path), data, limit);
  bytes = r.Ok() ? QByteArray(data.data(), qsizetype(data.size())) : QByteArray();
  error = r.Ok() ? QString() : QString::fromStdString(r.Message(path.toStdString()));
  return r.Ok();
}

bool ReadEditableFile(const QString& path, QByteArray& bytes, QString& error) {
  if (!ReadFileBytes(path, bytes, error)) return false;
  if (bytes.contains('\0')) {
    // Emptied so that a refusal looks like a failed read to the caller.
    bytes.clear();
    error = "\"" + path + "\" holds NUL bytes: it is not a text file and cannot be edited.";
    return false;
  }
  return true;
}

bool ReplaceFileBytes(const QString& path, const QByteArray& bytes, QString& error, LinkHandling links) {
  int err = 0;
  // The sink gets a view of the array, which avoids a std::string copy.
  const bool ok = ReplaceFileWith(
      LocalFileName(path), [&](const WriteSink& write) { return write(std::string_view(bytes.constData(), bytes.size())); },
      &err, links);
  error = ok ? QString() : QString::fromStdString(WriteFailureText(path.toStdString(), err));
  return ok;
}

}  // namespace platform
