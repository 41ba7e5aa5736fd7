#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace quindo {

// The shared look of the program's windows: dark red with white text and yellow accents.
inline const QColor kDarkRed(128, 0, 0);
inline const QColor kWhite(255, 255, 255);
inline const QColor kYellow(255, 255, 0);
inline const QColor kPaleYellow(255, 255, 192);

// Fifteen twips make one logical pixel.
inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips)
{
    return twips / kTwipsPerPixel;
}

// Sans-serif and monospaced faces standing in for the original dialog fonts.
QFont SansFont(qreal points, bool bold = false);
QFont MonoFont(qreal points);

// The application-wide default font, set once at start-up and by widget tests.
void ApplyApplicationLook();

void PaintDarkRed(QWidget& widget);
void SetTextColour(QWidget& widget, const QColor& colour);

}  // namespace quindo
