// libFuzzer entry point for the single-instance hand-over message (what any process of the
// user can write to the running instance's socket): every byte sequence decodes to a whole
// list, asks for more bytes, or is refused; only a whole list is given out, and a decoded
// list sent again decodes to the same list.
#include <cstddef>
#include <cstdint>

#include "HandOverMessage.h"

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const QByteArray buffer(reinterpret_cast<const char*>(data), qsizetype(size));
  const QStringList untouched{QStringLiteral("untouched")};
  QStringList list = untouched;
  const HandOverDecode got = DecodeHandOver(buffer, list);
  if (got != HandOverDecode::Complete) {
    Check(list == untouched);
    if (got == HandOverDecode::Incomplete) Check(size < 4 || (size - 4) < (std::size_t(data[0]) << 24 | std::size_t(data[1]) << 16 | std::size_t(data[2]) << 8 | data[3]));
    return 0;
  }
  // The message ends where its length says; a byte less is not yet a message.
  const std::size_t length = std::size_t(data[0]) << 24 | std::size_t(data[1]) << 16 | std::size_t(data[2]) << 8 | data[3];
  Check(length <= kMaxHandOverList && 4 + length <= size);
  if (length > 0) {
    QStringList cut = untouched;
    Check(DecodeHandOver(buffer.left(qsizetype(3 + length)), cut) == HandOverDecode::Incomplete && cut == untouched);
  }
  QStringList back;
  Check(DecodeHandOver(EncodeHandOver(list), back) == HandOverDecode::Complete && back == list);
  return 0;
}
