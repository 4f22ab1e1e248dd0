/*
 * Converts between hundredths of an inch and pixels at a fixed 100/333 scale and uses that
 * conversion in both directions. LayoutSample turns a definition's distances and the printer's
 * sheet into rectangles for the paper, the printable area and the items within it. SampleDrop
 * reverses LayoutSample's formula for the marker that was dropped. Both directions truncate, so a
 * round trip can lose a hundredth.
 */
#include "ui/definitions/SampleLayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Distances are limited only while postal margins are on: keep any typed value
// to a drawable size rather than overflow.
int clampPixels(int64_t v)
{
    // Limits a pixel value to plus or minus 1048576, small enough that adding a few such values
    // stays inside int.
    return int(std::clamp<int64_t>(v, -(1 << 20), 1 << 20));
}

int clampInt(int64_t v)
{
    // Saturates at the int range instead of wrapping.
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Hundredths of an inch to pixels and back at 100/333, cutting toward zero.
int toPixels(int64_t hundredths, int p)
{
    // Example at 96 pixels per inch: 850 hundredths give 850*96/333 = 245 pixels, and toHundredths
    // turns 245 back into 245*333/96 = 849.
    return clampPixels(hundredths * p / 333);
}

int toHundredths(int64_t pixels, int p)
{
    return clampInt(pixels * 333 / p);
}

} // namespace

TSampleGeometry LayoutSample(const TSampleDistances &D, const TSampleSheet &Sheet, int PixelsPerInch,
                             QSize ReturnSize, QSize AttentionSize)
{
    const int p = std::max(1, PixelsPerInch);
    const int lm = toPixels(Sheet.LeftMargin, p);
    const int rm = toPixels(Sheet.RightMargin, p);
    // The tri-fold distances add to the top and bottom margins and shrink the printable area.
    const int tm = toPixels(int64_t(Sheet.TopMargin) + D.TriFoldFromTop, p);
    const int bm = toPixels(int64_t(Sheet.BottomMargin) + D.TriFoldFromBottom, p);
    // The destination distances are kept from the paper's edges; subtracting the margin makes them
    // relative to the printable area, and negative results become 0.
    const int dl = std::max(0, toPixels(int64_t(D.DestinationLeft) - Sheet.LeftMargin, p));
    const int db = std::max(0, toPixels(int64_t(D.DestinationBottom) - Sheet.BottomMargin, p));
    const int stampW = toPixels(87, p);
    const int tall = toPixels(100, p);
    const int destH = toPixels(150, p);

    int envW = toPixels(Sheet.PaperWidth, p);
    int envH = toPixels(Sheet.PaperHeight, p);
    // The page as it prints, since every distance is taken on that page: an envelope fed
    // landscape lies on its long side, one fed portrait stands upright.
    if (!Sheet.TriFoldLetter && (envW < envH) != Sheet.Upright)
        std::swap(envW, envH);
    // These can be negative when the margins add up to more than the paper.
    const int usableW = envW - lm - rm;
    const int usableH = envH - bm - tm;

    TSampleGeometry g;
    g.Envelope = QRect(0, 0, envW, envH);
    g.Usable = QRect(lm, tm, usableW, usableH);
    // The stamp sits 4 pixels in from the printable area's top right corner.
    g.Stamp = QRect(usableW - stampW - 4, 4, stampW, tall);
    // FacingMarkFromRight is measured from the paper's right edge; SampleDrop reverses this with
    // Envelope.width() - x.
    g.FacingMark = QRect(envW - toPixels(D.FacingMarkFromRight, p), 4, 10, tall);
    g.Return = QRect(QPoint(toPixels(D.ReturnLeft, p), toPixels(D.ReturnTop, p)), ReturnSize);
    // AttentionBottom runs from the printable area's bottom up to the marker's bottom edge.
    g.Attention = QRect(QPoint(toPixels(D.AttentionLeft, p),
                               usableH - AttentionSize.height() - toPixels(D.AttentionBottom, p)),
                        AttentionSize);
    // The destination's top lies db above the printable bottom; it reaches the right edge and is
    // at most 150 hundredths tall.
    g.Destination = QRect(dl, usableH - db, usableW - dl, std::min(db, destH));
    return g;
}

TSampleDistances SampleDrop(TSampleDistances D, TSampleMarker Marker, QPoint NewTopLeft,
                            const TSampleGeometry &Geometry, const TSampleSheet &Sheet, int PixelsPerInch)
{
    const int p = std::max(1, PixelsPerInch);
    const int64_t x = NewTopLeft.x();
    const int64_t y = NewTopLeft.y();
    const int64_t usableH = Geometry.Usable.height();
    switch (Marker) {
    case TSampleMarker::Return:
        D.ReturnLeft = toHundredths(x, p);
        D.ReturnTop = toHundredths(y, p);
        break;
    case TSampleMarker::Destination:
        // Adding the printable area's left edge turns the position back into a distance from the
        // paper's edge.
        D.DestinationLeft = toHundredths(Geometry.Usable.left() + x, p);
        // The bottom distance is taken from the label's top and gets the bottom margin back,
        // undoing the subtraction in LayoutSample.
        D.DestinationBottom = clampInt(int64_t(toHundredths(usableH - y, p)) + Sheet.BottomMargin);
        break;
    case TSampleMarker::Attention:
        D.AttentionLeft = toHundredths(x, p);
        D.AttentionBottom = toHundredths(usableH - (y + Geometry.Attention.height()), p);
        break;
    case TSampleMarker::FacingMark:
        D.FacingMarkFromRight = toHundredths(Geometry.Envelope.width() - x, p);
        break;
    }
    return D;
}
