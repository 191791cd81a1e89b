#pragma once
// The single-instance hand-over on the wire: the list of texts QDataStream'd, with its byte
// count in front as 4 bytes big-endian. Kept apart from the socket handling so that what a
// second start (or any other process of the user) sends can be read without a socket.
#include <QByteArray>
#include <QStringList>

// A list larger than this is not a hand-over but garbage on the socket.
inline constexpr quint32 kMaxHandOverList = 64u * 1024u * 1024u;

QByteArray EncodeHandOver(const QStringList& list);

enum class HandOverDecode {
  Incomplete,  // more bytes are needed
  Refused,     // no hand-over: a length beyond the limit or a list that does not decode
  Complete,    // `list` holds the whole list
};
// Reads the message at the start of `buffer` (bytes after it are ignored). `list` is set
// only when the result is Complete.
HandOverDecode DecodeHandOver(const QByteArray& buffer, QStringList& list);
