/*
 * Loads and saves the watch list, column widths and window placement as keys of one INI section,
 * and ties loaded entries back to the program's variables. Reading swaps an out-of-range number
 * for a default, so a damaged file still yields a usable struct; writing stores the values as
 * given. ReadWatchFile returns names only, and MatchWatchEntries then looks them up in the
 * variable list, so it needs a list filled for the same program.
 */
#include "WatchFile.h"

#include "IniFile.h"
#include "NumberText.h"
#include "Paths.h"

namespace {
const char* const kSection = "frmWatchValues";

// "a,b,c,d": four whole numbers, else nothing.
std::optional<std::array<int, 4>> ReadFour(const std::string& text) {
  std::array<int, 4> out{};
  size_t pos = 0;
  for (size_t i = 0; i < 4; ++i) {
    // The last field runs to the end of the text, so "1,2,3,4,5" hands "4,5" to the number parser
    // as one piece.
    const size_t comma = i < 3 ? text.find(',', pos) : text.size();
    if (comma == std::string::npos) return std::nullopt;
    const auto v = platform::TextToInt(text.substr(pos, comma - pos));
    // This bound also keeps the width and height subtractions in ReadPlacement within 2,000,000,
    // far from int overflow.
    if (!v || *v < -1000000 || *v > 1000000) return std::nullopt;
    out[i] = static_cast<int>(*v);
    pos = comma + 1;
  }
  return out;
}

std::string FourText(const std::array<int, 4>& v) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," + std::to_string(v[3]);
}

std::optional<TWindowPlacement> ReadPlacement(const platform::IniFile& ini) {
  const auto norm = ReadFour(ini.ReadString(kSection, "NormPos", ""));
  if (!norm) return std::nullopt;
  const int width = (*norm)[2] - (*norm)[0], height = (*norm)[3] - (*norm)[1];
  if (width <= 0 || height <= 0 || width > 100000 || height > 100000) return std::nullopt;
  TWindowPlacement p;
  p.NormPos = *norm;
  // Only NormPos is required. A missing or malformed MinMaxPos falls back to four times -1 without
  // discarding the placement.
  p.MinMaxPos = ReadFour(ini.ReadString(kSection, "MinMaxPos", "")).value_or(p.MinMaxPos);
  p.Flags = static_cast<int>(ini.ReadInteger(kSection, "Flags", 0));
  const long show = ini.ReadInteger(kSection, "ShowCmd", 1);
  p.ShowCmd = show >= 0 && show <= 11 ? static_cast<int>(show) : 1;
  const long dpi = ini.ReadInteger(kSection, "PixelsPerInch", 96);
  p.PixelsPerInch = dpi > 0 && dpi < 10000 ? static_cast<int>(dpi) : 96;
  return p;
}
}  // namespace

std::optional<TWatchFileData> ReadWatchFile(const std::string& path) {
  if (!platform::FileExists(path)) return std::nullopt;
  platform::IniFile ini(path);
  TWatchFileData data;
  for (const long i : platform::CountedEntries(ini, kSection, "WatchCount", {"Name", "ShowType", "Signed"}, 1)) {
    const std::string n = std::to_string(i);
    TWatchFileEntry e;
    e.Name = ini.ReadString(kSection, "Name" + n, "???");
    const long type = ini.ReadInteger(kSection, "ShowType" + n, 0);
    e.ShowType = type >= 0 && type <= 5 ? static_cast<int>(type) : 0;
    e.Signed = ini.ReadBool(kSection, "Signed" + n, false);
    data.Watches.push_back(e);
  }
  for (int c = 0; c < 3; ++c) {
    const long w = ini.ReadInteger(kSection, "Column" + std::to_string(c), 0);
    data.Columns[size_t(c)] = w > 0 && w < 100000 ? static_cast<int>(w) : 0;
  }
  data.Placement = ReadPlacement(ini);
  return data;
}

bool WriteWatchFile(const std::string& path, const TWatchFileData& data) {
  platform::IniFile ini(path);
  for (size_t i = 0; i < data.Watches.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    ini.WriteString(kSection, "Name" + n, data.Watches[i].Name);
    ini.WriteInteger(kSection, "ShowType" + n, data.Watches[i].ShowType);
    ini.WriteBool(kSection, "Signed" + n, data.Watches[i].Signed);
  }
  // No old keys are deleted here. When a list shrinks from 5 to 3, Name4 and Name5 stay in the
  // file, and this count is what tells the reader to ignore them.
  ini.WriteInteger(kSection, "WatchCount", static_cast<long>(data.Watches.size()));
  for (int c = 0; c < 3; ++c) ini.WriteInteger(kSection, "Column" + std::to_string(c), data.Columns[size_t(c)]);
  // Without a placement, the placement keys already in the file are left as they are.
  if (const auto& p = data.Placement) {
    ini.WriteInteger(kSection, "Flags", p->Flags);
    ini.WriteInteger(kSection, "ShowCmd", p->ShowCmd);
    ini.WriteInteger(kSection, "PixelsPerInch", p->PixelsPerInch);
    ini.WriteString(kSection, "MinMaxPos", FourText(p->MinMaxPos));
    ini.WriteString(kSection, "NormPos", FourText(p->NormPos));
  }
  return ini.UpdateFile();
}

std::vector<std::pair<TWatchClass*, TWatchFileEntry>> MatchWatchEntries(TVarStringList& vars,
                                                                       const TWatchFileData& data) {
  std::vector<std::pair<TWatchClass*, TWatchFileEntry>> out;
  for (const TWatchFileEntry& e : data.Watches) {
    for (int i = 0; i < vars.Count(); ++i) {
      TWatchClass* v = vars.Objects(i);
      if (v && platform::SameText(v->DecoratedName, e.Name)) {
        out.emplace_back(v, e);
        // The first match wins for an entry, but two entries with the same name both return the
        // same variable.
        break;
      }
    }
  }
  return out;
}
