#include "MessageFormat.h"

namespace platform {

std::string FormatMessage(const std::string& fmt, const std::string& a1, const std::string& a2) {
  std::string out;
  out.reserve(fmt.size() + a1.size() + a2.size());
  int used = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (c == '%' && i + 1 < fmt.size()) {
      const char n = fmt[i + 1];
      if (n == 's' || n == 'S') {
        if (used == 0) out += a1;
        else if (used == 1) out += a2;
        ++used;
        ++i;
        continue;
      }
      if (n == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    // Any other "%" sequence, and a "%" at the very end, stands as written.
    out += c;
  }
  return out;
}

}  // namespace platform
