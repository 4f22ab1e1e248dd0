#pragma once

#include "platform/TextLayout.h"

#include <QList>
#include <QPaintDevice>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class TEnvelopeData;
class TReturnAddress;
class TZambPrinter;

// The page as the print job reads it (the custom size when one is set).
struct TPageMetrics
{
    int LX = 0;    // pixels per inch across
    int LY = 0;    // pixels per inch down
    int PW = 0;    // width, pixels
    int PH = 0;    // height, hundredths of an inch
    int PhysW = 0; // physical width, pixels
    int BM = 0;    // unprintable bottom margin, hundredths of an inch
    int PWT = 0;   // width, twips (0: worked out from PW)
    int PHT = 0;   // height, twips (0: worked out from PH)
    // From the paper's left edge to where drawing starts, pixels (0 on a custom size,
    // which is drawn from the printable corner).
    int OffsetX = 0;
    // What the sheet can print, pixels from its printable corner.
    int PrintableWidth = 0;
    int PrintableHeight = 0;
    // Whether the printer gave the definition a paper at all.
    bool Paper = true;
};

// The page of the printer object as it stands.
TPageMetrics ReadPageMetrics(TZambPrinter &Printer);

// What the print job draws on an envelope page, each part on its own.
enum class TPagePart {
    Border,
    FoldMarks,
    ReturnPicture,
    ReturnText,
    Destination,
    BarCode,
    Attention,
    FacingMark
};
constexpr int kPageParts = 8;

// A paint device that puts no ink anywhere but records, for each part of the page, the boxes
// its ink would cover (device pixels, glyph boxes, pictures, bars), the rectangle each text
// was laid out in and whether all of that text fitted. The job draws on the printer; the
// layout check draws the same page here.
class TInkDevice : public QPaintDevice
{
public:
    TInkDevice(int LogPixelsX, int LogPixelsY, int Width, int Height);
    ~TInkDevice() override;
    QPaintEngine *paintEngine() const override;

    // What is drawn from now on belongs to the part.
    void StartPart(TPagePart Part);
    void TextPlaced(TPagePart Part, const QRectF &Frame, bool Whole);
    // Forgets the page drawn so far.
    void Clear();

    const QList<QRectF> &Ink(TPagePart Part) const { return m_parts[size_t(Part)].ink; }
    std::optional<QRectF> Frame(TPagePart Part) const { return m_parts[size_t(Part)].frame; }
    bool Whole(TPagePart Part) const { return m_parts[size_t(Part)].whole; }
    // Where ink goes now.
    void Record(const QRectF &Box);

protected:
    int metric(PaintDeviceMetric Metric) const override;

private:
    struct Part
    {
        QList<QRectF> ink;
        std::optional<QRectF> frame;
        bool whole = true;
    };
    std::array<Part, kPageParts> m_parts;
    TPagePart m_current = TPagePart::Border;
    int m_lx;
    int m_ly;
    int m_width;
    int m_height;
    std::unique_ptr<QPaintEngine> m_engine;
};

// Why a page cannot print as drawn.
struct TLayoutFault
{
    enum Kind {
        NoPaper,   // the definition has no paper size
        PastEdge,  // ink falls off the envelope
        PastPlace, // a line is wider than the rectangle its text is laid out in
        Cut,       // not all of a text fits its rectangle
        Covers     // two parts overlap
    };
    enum Edge { Left, Top, Right, Bottom };
    Kind kind = NoPaper;
    TPagePart part = TPagePart::Destination;
    TPagePart other = TPagePart::Destination; // what it covers
    Edge edge = Right;
    double inches = 0;   // how far past
    bool wholly = false; // the part lies wholly off the envelope: how far it starts past the edge
};

// The first fault of a page drawn on the device: a part past the envelope (the custom
// size within the sheet's printable area, or the sheet, between the folds), a line past
// its rectangle, a text cut, two parts over each other. The border and fold marks stand
// outside the envelope by design and are not judged.
std::optional<TLayoutFault> JudgePage(const TInkDevice &Device, const TPageMetrics &Page, int TriFoldFromTop,
                                      int TriFoldFromBottom);

// The check's verdict on a job: the fault, and the address (from 0; -1 when the page drew
// none) and its first line.
struct TLayoutVerdict
{
    std::optional<TLayoutFault> fault;
    int address = -1;
    QString firstLine;
};

// Says where the named definition's layout runs over, in inches or centimetres (Measure 1).
QString LayoutFaultText(const QString &Definition, const TLayoutVerdict &Verdict, int Measure);

// Where the return address's text starts, in twips: beside its picture, 0.15 inch from it,
// on a printer of LogPixelsX pixels to the inch.
int ReturnTextLeft(const TReturnAddress &Return, int ReturnLeft, int LogPixelsX);

// The widths, in twips, of the rectangles the print job lays the destination, the
// attention line and the return address out in, on a page whose printable width is
// PageWidthTwips: their lines align within them, on the screen as on paper.
struct TTextWidths
{
    int Destination = 0;
    int Attention = 0;
    int Return = 0;
};
TTextWidths TextWidths(const TEnvelopeData &Envelope, const TReturnAddress *Return, int PageWidthTwips,
                       int LogPixelsX);
