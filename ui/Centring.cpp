#include "ui/Centring.h"

#include "ui/Look.h"

namespace quindo {

namespace {

int HalfAxis(int screenPx, int windowPx)
{
    const int twips = screenPx * kTwipsPerPixel / 2 - windowPx * kTwipsPerPixel / 2;
    return twips / kTwipsPerPixel;
}
}  // namespace

QPoint CentredByHalves(QSize screen, QSize window)
{
    return {HalfAxis(screen.width(), window.width()), HalfAxis(screen.height(), window.height())};
}

}  // namespace quindo
