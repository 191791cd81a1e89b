#pragma once
// Debug files for the tests, laid out byte by byte from the container's layout ("ULB",
// then per record an int32 header, seven int32 and seven length-prefixed strings, then an
// int32 -1), from a text form with one record per line:
//   kind Ints[1] .. Ints[6] ;Strs[0];Strs[1];...;Strs[6]
// Lines starting with "#" are comments.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "TempDir.h"

namespace dbgtext {

struct Rec {
  int32_t Ints[7] = {};
  std::string Strs[7];
};

inline std::vector<Rec> Parse(const std::string& text) {
  std::vector<Rec> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    Rec r;
    auto semi = line.find(';');
    std::stringstream nums(line.substr(0, semi));
    for (int i = 0; i < 7; ++i) nums >> r.Ints[i];
    if (semi != std::string::npos) {
      std::string rest = line.substr(semi + 1);
      for (int i = 0; i < 7; ++i) {
        auto next = rest.find(';');
        r.Strs[i] = rest.substr(0, next);
        if (next == std::string::npos) break;
        rest = rest.substr(next + 1);
      }
    }
    out.push_back(r);
  }
  return out;
}

inline std::string Bytes(const std::vector<Rec>& recs, bool terminator = true) {
  std::string b = "ULB";
  auto put = [&b](int32_t v) {
    for (int i = 0; i < 4; ++i) b += char(uint32_t(v) >> (8 * i) & 0xFF);
  };
  for (const Rec& r : recs) {
    put(0);
    for (int32_t v : r.Ints) put(v);
    for (const std::string& s : r.Strs) {
      put(int32_t(s.size()));
      b += s;
    }
  }
  if (terminator) put(-1);
  return b;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A file in a fresh temporary folder that is removed with the object.
class TempFile {
public:
  explicit TempFile(const std::string& bytes, const std::string& name = "test.dbg")
      : path_(dir_.Write(name, bytes)) {}
  const std::string& Path() const { return path_; }

private:
  ::TempDir dir_;
  std::string path_;
};

}  // namespace dbgtext
