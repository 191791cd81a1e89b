// ulbdump: prints every record of a compiled-unit file (".ulb") or a linked debug file (".dbg")
// as one line of text:
//
//   index <TAB> kind name <TAB> header <TAB> Ints[0] .. Ints[6] <TAB> Strs[0] .. Strs[6]
//
// all separated by tabs; the kind name is "-" for a kind outside the table; each string stands
// in double quotes with '\', '"' and every byte outside printable ASCII escaped ("\xHH").
// The records read before a problem are printed; a file that is not a container, is cut short
// or holds a hostile length ends with a message on stderr and a non-zero exit, and so does a
// file whose check does not match its contents (no record of it is printed).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NumberText.h"
#include "unULBFile.h"

namespace {

int Usage() {
  std::fputs(
      "usage: ulbdump [--first] [--stop KIND] FILE\n"
      "  --first      stop after the first record\n"
      "  --stop KIND  stop after the first record of that kind (up to two times)\n"
      "exit status: 0 file read whole, 1 bad or cut file, 2 usage\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TULBFile f;
  std::string path;
  int stops = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--first") {
      f.FirstRecordOnly = true;
    } else if (a == "--stop" && i + 1 < argc) {
      const auto kind = platform::TextToInt(argv[++i]);
      if (!kind || *kind < INT32_MIN || *kind > INT32_MAX || stops >= 2) return Usage();
      (stops++ == 0 ? f.StopKindA : f.StopKindB) = static_cast<int32_t>(*kind);
    } else if (a == "-h" || a == "--help") {
      Usage();
      return 0;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage();
    } else if (path.empty()) {
      path = a;
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();

  const int result = f.LoadFromFile(path);
  std::size_t index = 0;
  for (const auto& rec : f.Records()) {
    const std::string line = std::to_string(index++) + "\t" + ULBRecordToText(*rec) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  std::fflush(stdout);
  if (result != 0 || f.ReadEnd() == TULBReadEnd::CutShort) {
    const std::string why = f.LastError().empty() ? "cannot be read" : f.LastError();
    std::fprintf(stderr, "ulbdump: %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  return 0;
}
