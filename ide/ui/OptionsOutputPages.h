#pragma once
// Two small pages of the "Preferences" dialog: "Output" (the assembly and list output
// switches) and "Alpha Blending" (the transparency of three tool windows while they float).
#include <QWidget>
#include <array>
#include <functional>

#include "IdeOptions.h"

class QLabel;
class QSlider;
class TOptionChecks;

class TOptionsOutputPage : public QWidget {
public:
  TOptionsOutputPage(TOptionChecks& checks, QWidget* parent);
};

class TOptionsAlphaPage : public QWidget {
public:
  using AlphaHandler = std::function<void(TAlphaWindow window, double opacity)>;
  using DockedQuery = std::function<bool(TAlphaWindow window)>;
  // `onAlpha` applies a transparency at once (the dialog's OnAlpha, set later).
  TOptionsAlphaPage(TOptionChecks& checks, const AlphaHandler& onAlpha, QWidget* parent);

  void Load(const TIdeOptions& o);
  void Store(TIdeOptions& o) const;
  // "Docked now: ..." under each slider whose panel `isDocked` says is docked.
  void UpdateAlphaNotes(const DockedQuery& isDocked);

  std::array<QSlider*, 3> Sliders;
  std::array<QLabel*, 3> AlphaDocked;  // "Docked now: ..." under each slider while its panel is docked

private:
  const AlphaHandler& OnAlpha;
};
