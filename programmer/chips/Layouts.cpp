// The registry of the chip layouts: each chip of the table finds its layout by name.
#include <map>

#include "LayoutBuild.h"

namespace chipburn {

namespace {

// Lookups go through an index into the vector, so byChip stays valid when the Registry is moved or
// its vector grows.
struct Registry {
  std::vector<TChipLayout> layouts;
  std::map<std::string, std::size_t> byChip;
  Registry() {
    for (auto family : {layout::ClassicMegaLayouts, layout::LargeMegaLayouts, layout::OldMegaLayouts,
                        layout::AT90SLayouts, layout::TinyLayouts})
      for (TChipLayout& l : family()) layouts.push_back(std::move(l));
    // Runs once the vector is complete. A chip named by two layouts gets the later one, since the
    // assignment overwrites the earlier index.
    for (std::size_t i = 0; i < layouts.size(); ++i)
      for (const std::string& chip : layouts[i].chips) byChip[chip] = i;
  }
};

const Registry& TheRegistry() {
  static const Registry r;
  return r;
}

TChipLayout MakeBare() {
  TChipLayout l;
  l.controls = layout::Groups();
  for (const TControl& c : layout::StatusLabels()) l.controls.push_back(c);
  return l;
}

}  // namespace

const TChipLayout& BareChipLayout() {
  static const TChipLayout bare = MakeBare();
  return bare;
}

// The name must match exactly, case included; an unknown chip gives nullptr. The result points
// into the static registry, so callers may keep it but never delete it.
const TChipLayout* FindChipLayout(const std::string& chip) {
  const Registry& r = TheRegistry();
  const auto it = r.byChip.find(chip);
  return it == r.byChip.end() ? nullptr : &r.layouts[it->second];
}

std::vector<const TChipLayout*> AllChipLayouts() {
  std::vector<const TChipLayout*> all;
  for (const TChipLayout& l : TheRegistry().layouts) all.push_back(&l);
  return all;
}

}  // namespace chipburn
