#pragma once
// The numbers of the markers, indicators and margins a code editor page draws with.

namespace editor_markers {

// Markers: the five gutter images, then the three line colours.
enum Marker { mkDot = 0, mkArrow = 1, mkArrow2 = 2, mkCheck = 3, mkCross = 4, mkExecLine = 5, mkErrorLine = 6, mkBreakLine = 7 };
// Indicators: white text of a coloured line, and the pair marks.
constexpr int kIndLineText = 8;
constexpr int kIndPairBox = 9;
constexpr int kIndPairText = 10;
constexpr int INDIC_TEXTFORE = 17;
constexpr int INDIC_FULLBOX = 16;
constexpr int kGutterMargin = 0;
constexpr int kImageMargin = 1;

}  // namespace editor_markers
