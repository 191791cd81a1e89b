#include "HandOverMessage.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

QByteArray EncodeHandOver(const QStringList& list) {
  QByteArray payload;
  QDataStream out(&payload, QIODevice::WriteOnly);
  out << list;
  QByteArray block(4, '\0');
  qToBigEndian<quint32>(quint32(payload.size()), block.data());
  block += payload;
  return block;
}

HandOverDecode DecodeHandOver(const QByteArray& buffer, QStringList& list) {
  if (buffer.size() < 4) return HandOverDecode::Incomplete;
  const quint32 size = qFromBigEndian<quint32>(buffer.constData());
  if (size > kMaxHandOverList) return HandOverDecode::Refused;
  if (quint32(buffer.size()) - 4 < size) return HandOverDecode::Incomplete;
  const QByteArray payload = buffer.mid(4, int(size));
  // The list's count comes first, and Qt makes room for that many entries before it reads
  // one: a count of 4 billion in a dozen bytes would ask for some hundred gigabytes. Every
  // entry takes at least its own 4 length bytes, so a larger count cannot be a real list.
  if (payload.size() >= 4 && qFromBigEndian<quint32>(payload.constData()) > quint32(payload.size() - 4) / 4)
    return HandOverDecode::Refused;
  QDataStream in(payload);
  QStringList read;
  in >> read;
  // Only a whole, well-formed list is taken.
  if (in.status() != QDataStream::Ok) return HandOverDecode::Refused;
  list = std::move(read);
  return HandOverDecode::Complete;
}
