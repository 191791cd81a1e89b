#pragma once
// Rows of lists and trees keep readable text whatever the desktop's colour scheme. The
// windows colour some rows by their kind (an error red, a hint navy, a routine dark red):
// colours chosen for a light background. On a dark one they would be dark text on dark, so
// an unselected row's text colour that stands out too little from the row's background is
// lightened (or, on a light background, darkened) within its own hue until it reads.
#include <QColor>
#include <QProxyStyle>

// `text` as it is when it stands out enough from `background`; else the same hue made
// lighter or darker until it does.
QColor ReadableOn(const QColor& text, const QColor& background);

// The application's style, with the rows of item views drawn through ReadableOn.
class TReadableRowsStyle final : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};

// Puts TReadableRowsStyle over the application's style, once.
void UseReadableRows();
