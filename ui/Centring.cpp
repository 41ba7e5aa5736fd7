#include "ui/Centring.h"

namespace quindo {

namespace {
constexpr int kTwipsPerPixel = 15;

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
