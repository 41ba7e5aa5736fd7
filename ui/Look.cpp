/*
 * Builds the shared fonts and paints widgets in the shared colours. Each font names a first family
 * and a fallback, with a style hint for when neither is installed. The colour helpers change one
 * role of the widget's own palette and set it back.
 */
#include "ui/Look.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace quindo {

QFont SansFont(qreal points, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont MonoFont(qreal points)
{
    QFont font(QStringLiteral("Liberation Mono"));
    font.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(points);
    return font;
}

void ApplyApplicationLook()
{
    QApplication::setFont(SansFont(8.25));
}

void PaintDarkRed(QWidget& widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, kDarkRed);
    widget.setPalette(palette);
    // Without auto-fill the Window colour is not painted behind a child widget.
    widget.setAutoFillBackground(true);
}

void SetTextColour(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

}  // namespace quindo
