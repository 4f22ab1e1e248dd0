/*
 * Finds where a page's ink would fall and whether the layout fits, without printing anything.
 * TInkDevice stands in for the printer: its InkEngine turns each primitive into a box in device
 * pixels and files it under whichever part StartPart last named, while TextPlaced stores each
 * text's frame and whether it all fitted. Once a page is drawn, JudgePage compares those boxes
 * with the envelope taken from TPageMetrics and the fold offsets, and returns the first fault.
 * LayoutFaultText turns a verdict into a message, and Clear empties the device before the next
 * page is drawn.
 */
#include "engine/LayoutFit.h"

#include "engine/EnvDim.h"
#include "engine/RetAddr.h"
#include "foundation/QmPrinter.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Records where ink would fall, in device pixels, and draws nothing. It takes every
// primitive as the painter gives it, untransformed, and maps it itself.
class InkEngine : public QPaintEngine
{
public:
    // The engine keeps a reference to the device that owns it through m_engine, so it never
    // outlives that device.
    explicit InkEngine(TInkDevice &device) : QPaintEngine(AllFeatures), m_device(device) {}
    bool begin(QPaintDevice *) override
    {
        // Each new painter starts from an identity transform and a default pen, because
        // updateState reports only what has changed since.
        m_transform = QTransform();
        m_pen = QPen();
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return User; }
    // Copies only the dirty fields; the others keep the values from earlier calls.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // Leading and trailing spaces are trimmed off. A run that is all spaces, or one drawn with
        // no pen, records nothing.
        const QString text = item.text();
        qsizetype first = 0;
        qsizetype end = text.size();
        while (first < end && text.at(first).isSpace())
            ++first;
        while (end > first && text.at(end - 1).isSpace())
            --end;
        if (first == end || m_pen.style() == Qt::NoPen)
            return;
        // Spaces around the words put no ink: their share of the run's width is left out.
        double before = 0;
        double after = 0;
        // Example: in "  ab" the two spaces advance 8 of a whole 24, and the item is 30 wide, so
        // before = 30 * 8 / 24 = 10. Scaling by item.width() keeps the share in the painter's own
        // units.
        if (first > 0 || end < text.size()) {
            const QFontMetricsF metrics(item.font());
            const double whole = metrics.horizontalAdvance(text);
            if (whole > 0) {
                before = item.width() * metrics.horizontalAdvance(text.left(first)) / whole;
                after = item.width() * metrics.horizontalAdvance(text.mid(end)) / whole;
            }
            // A right-to-left run shows its first characters on the right.
            if (item.renderFlags() & QTextItem::RightToLeft)
                std::swap(before, after);
        }
        // The box runs from the baseline up by the ascent and down by the descent, and its width
        // is clamped at zero.
        record(QRectF(p.x() + before, p.y() - item.ascent(), std::max(0.0, item.width() - before - after),
                      item.ascent() + item.descent()));
    }
    // Pictures cover their whole target rectangle, whatever the pen.
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { record(r); }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        record(r);
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &, const QPointF &) override { record(r); }
    void drawLines(const QLineF *lines, int count) override
    {
        // Normalizing gives a line drawn right to left or bottom to top the same box with a
        // positive size; stroke then widens it by the pen.
        for (int i = 0; i < count; ++i)
            stroke(QRectF(lines[i].p1(), lines[i].p2()).normalized());
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            shape(rects[i].normalized());
    }
    void drawEllipse(const QRectF &r) override { shape(r.normalized()); }
    void drawPath(const QPainterPath &path) override { shape(path.boundingRect()); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        if (count <= 0)
            return;
        QPolygonF polygon(QList<QPointF>(points, points + count));
        // A polyline only strokes; a closed polygon may fill as well, so it goes through shape.
        if (mode == PolylineMode)
            stroke(polygon.boundingRect());
        else
            shape(polygon.boundingRect());
    }
    void drawPoints(const QPointF *points, int count) override
    {
        // Each point is a box of zero size, which stroke grows to the pen's width.
        for (int i = 0; i < count; ++i)
            stroke(QRectF(points[i], points[i]));
    }

private:
    // mapRect gives the axis-aligned bounds of the mapped box, so under a rotation the recorded
    // box can be larger than the ink.
    void record(const QRectF &box) { m_device.Record(m_transform.mapRect(box)); }
    // A pen reaches half its width past the line; a flat cap does not reach past its ends,
    // but which way a line runs does not matter for a box around it.
    void stroke(const QRectF &box)
    {
        if (m_pen.style() == Qt::NoPen)
            return;
        // Widths below one pixel count as one. Example: a 3-wide flat-capped line from (10,5) to
        // (20,5) has zero height, so half = 1.5 and the box becomes (10,3.5) to (20,6.5).
        const double half = std::max(m_pen.widthF(), 1.0) / 2;
        if (m_pen.capStyle() == Qt::FlatCap && (box.width() == 0 || box.height() == 0)) {
            record(box.width() == 0 ? box.adjusted(-half, 0, half, 0) : box.adjusted(0, -half, 0, half));
            return;
        }
        record(box.adjusted(-half, -half, half, half));
    }
    // An outline already covers the fill box plus half a pen, so stroking is enough when there is
    // a pen. A fill alone records the box as it is, and with neither nothing is recorded.
    void shape(const QRectF &box)
    {
        if (m_pen.style() != Qt::NoPen)
            stroke(box);
        else if (m_brush.style() != Qt::NoBrush)
            record(box);
    }

    TInkDevice &m_device;
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
};

// Gives the phrase LayoutFaultText puts in its messages, or an empty string for a value outside
// the enum.
const char *partName(TPagePart part)
{
    switch (part) {
    case TPagePart::ReturnPicture: return "the return address's picture";
    case TPagePart::ReturnText: return "the return address";
    case TPagePart::Destination: return "the destination address";
    case TPagePart::BarCode: return "the bar code";
    case TPagePart::Attention: return "the attention line";
    case TPagePart::FacingMark: return "the facing identification mark";
    case TPagePart::Border: return "the test border";
    case TPagePart::FoldMarks: return "the fold marks";
    }
    return "";
}

// The bar code before the destination: a code above the address moves the address with it.
constexpr TPagePart judged[] = {TPagePart::ReturnPicture, TPagePart::ReturnText, TPagePart::BarCode,
                                TPagePart::Destination,   TPagePart::Attention,  TPagePart::FacingMark};

// Within a hundredth of a pixel is on the line: boxes mapped through a scale are not exact.
constexpr double kSlack = 0.01;

} // namespace

// Each value is clamped to at least 1 so the millimetre sizes in metric never divide by zero.
TInkDevice::TInkDevice(int LogPixelsX, int LogPixelsY, int Width, int Height)
    : m_lx(std::max(LogPixelsX, 1)), m_ly(std::max(LogPixelsY, 1)), m_width(std::max(Width, 1)),
      m_height(std::max(Height, 1)), m_engine(std::make_unique<InkEngine>(*this))
{}

TInkDevice::~TInkDevice() = default;

QPaintEngine *TInkDevice::paintEngine() const
{
    return m_engine.get();
}

int TInkDevice::metric(PaintDeviceMetric Metric) const
{
    switch (Metric) {
    case PdmWidth: return m_width;
    case PdmHeight: return m_height;
    // Pixels * 25.4 / dpi in integers. Example: 850 px at 100 dpi gives 215900 / 10 / 100 = 215
    // mm. qint64 keeps the product from overflowing.
    case PdmWidthMM: return int(qint64(m_width) * 254 / 10 / m_lx);
    case PdmHeightMM: return int(qint64(m_height) * 254 / 10 / m_ly);
    case PdmDpiX:
    case PdmPhysicalDpiX: return m_lx;
    case PdmDpiY:
    case PdmPhysicalDpiY: return m_ly;
    case PdmNumColors: return 0x7fffffff;
    case PdmDepth: return 32;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}

void TInkDevice::StartPart(TPagePart Part)
{
    m_current = Part;
}

// Writes to the part it is given, not to the one set by StartPart.
void TInkDevice::TextPlaced(TPagePart Part, const QRectF &Frame, bool Whole)
{
    m_parts[size_t(Part)].frame = Frame;
    m_parts[size_t(Part)].whole = Whole;
}

void TInkDevice::Clear()
{
    m_parts = {};
    // Border is also the part a new device starts on.
    m_current = TPagePart::Border;
}

void TInkDevice::Record(const QRectF &Box)
{
    // Keeps any box with a positive width or height and drops one that has no size in either
    // direction.
    if (Box.isValid() || Box.width() > 0 || Box.height() > 0)
        m_parts[size_t(m_current)].ink.append(Box);
}

std::optional<TLayoutFault> JudgePage(const TInkDevice &Device, const TPageMetrics &Page, int TriFoldFromTop,
                                      int TriFoldFromBottom)
{
    // A default TLayoutFault has kind NoPaper, which is the fault reported when the paper or its
    // sizes are missing.
    if (!Page.Paper || Page.PW <= 0 || Page.PH <= 0 || Page.PrintableWidth <= 0 || Page.PrintableHeight <= 0)
        return TLayoutFault{};
    // Example for the envelope: with PH 950, TriFoldFromBottom 0 and LY 300, the bottom is 2850 px
    // unless the printable height is smaller.
    const double lx = Page.LX;
    const double ly = Page.LY;
    // The envelope: the custom size within what the sheet can print, between the folds.
    const QRectF envelope(QPointF(0, qint64(TriFoldFromTop) * Page.LY / 100),
                          QPointF(std::min(Page.PW, Page.PrintableWidth),
                                  std::min<qint64>(Page.PrintableHeight,
                                                   (qint64(Page.PH) - TriFoldFromBottom) * Page.LY / 100)));
    const auto fault = [](TLayoutFault::Kind kind, TPagePart part) {
        TLayoutFault f;
        f.kind = kind;
        f.part = part;
        return f;
    };
    // Parts are judged in the order of judged, and the first fault found ends the check.
    for (TPagePart part : judged) {
        const QList<QRectF> &ink = Device.Ink(part);
        if (ink.isEmpty())
            continue;
        // The union of all of a part's boxes is what gets compared with the envelope.
        QRectF box = ink.first();
        for (const QRectF &r : ink)
            box = box.united(r);
        // The farthest it runs past an edge.
        const double over[4] = {(envelope.left() - box.left()) / lx, (envelope.top() - box.top()) / ly,
                                (box.right() - envelope.right()) / lx,
                                (box.bottom() - envelope.bottom()) / ly};
        // The index of the worst edge follows the Edge enum order: left, top, right, bottom.
        const auto worst = std::max_element(std::begin(over), std::end(over));
        // Multiplying back by the larger dpi compares in pixels. Example: 0.5 px over at 300 dpi
        // gives 0.00167 in * 300 = 0.5, which is more than kSlack.
        if (*worst * std::max(lx, ly) > kSlack) {
            TLayoutFault f = fault(TLayoutFault::PastEdge, part);
            f.edge = TLayoutFault::Edge(worst - std::begin(over));
            f.inches = *worst;
            // How far away a part lies that is not on the envelope at all.
            const double starts[4] = {
                (envelope.left() - box.right()) / lx, (envelope.top() - box.bottom()) / ly,
                (box.left() - envelope.right()) / lx, (box.top() - envelope.bottom()) / ly};
            // A non-negative start means the whole box lies beyond that edge, so the distance
            // reported is to its near side.
            if (starts[f.edge] >= 0) {
                f.wholly = true;
                f.inches = starts[f.edge];
            }
            return f;
        }
        // Only the horizontal overrun of the frame is checked, in pixels, and converted to inches
        // through lx.
        if (const std::optional<QRectF> frame = Device.Frame(part)) {
            const double wider = std::max(frame->left() - box.left(), box.right() - frame->right());
            if (wider > kSlack) {
                TLayoutFault f = fault(TLayoutFault::PastPlace, part);
                // When both sides overrun by the same amount, the right side is reported.
                f.edge = box.right() - frame->right() >= frame->left() - box.left() ? TLayoutFault::Right
                                                                                    : TLayoutFault::Left;
                f.inches = wider / lx;
                return f;
            }
        }
        if (!Device.Whole(part))
            return fault(TLayoutFault::Cut, part);
    }
    // Every pair of boxes from different parts is compared. The later part in judged is named as
    // covering the earlier one, and boxes that merely touch pass under kSlack.
    for (size_t a = 0; a < std::size(judged); ++a) {
        for (size_t b = a + 1; b < std::size(judged); ++b) {
            for (const QRectF &first : Device.Ink(judged[a])) {
                for (const QRectF &second : Device.Ink(judged[b])) {
                    const QRectF common = first.intersected(second);
                    if (common.width() > kSlack && common.height() > kSlack) {
                        TLayoutFault f = fault(TLayoutFault::Covers, judged[b]);
                        f.other = judged[a];
                        return f;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

QString LayoutFaultText(const QString &Definition, const TLayoutVerdict &Verdict, int Measure)
{
    // With no fault, the text is empty.
    if (!Verdict.fault)
        return {};
    const TLayoutFault &f = *Verdict.fault;
    if (f.kind == TLayoutFault::NoPaper)
        return QStringLiteral("The envelope definition \"%1\" has no paper size: choose a paper, or give a "
                              "custom size, in the envelope definitions manager.")
            .arg(Definition);
    QString with;
    if (Verdict.address >= 0) {
        // Addresses are counted from 1 in the message.
        with = QStringLiteral(" with address %1").arg(Verdict.address + 1);
        if (!Verdict.firstLine.trimmed().isEmpty())
            with += QStringLiteral(" (\"%1\")").arg(Verdict.firstLine.trimmed());
    }
    // Rounded up: what runs over by a hair is not said to run over by nothing.
    const double hundredths = std::ceil(f.inches * (Measure == 1 ? 254 : 100) - 1e-6);
    // Never less than 0.01, so a reported overrun is never shown as zero.
    const QString length = QString::number(std::max(hundredths, 1.0) / 100, 'f', 2)
                           + (Measure == 1 ? QStringLiteral(" cm") : QStringLiteral(" in"));
    // Indexed by the Edge enum's values.
    static const char *const edges[] = {"left", "top", "right", "bottom"};
    const QString part = QLatin1String(partName(f.part));
    QString what;
    switch (f.kind) {
    // NoPaper has already returned above.
    case TLayoutFault::NoPaper: break;
    case TLayoutFault::PastEdge:
        what = QString::fromLatin1(f.wholly ? "%1 lies %2 past the %3 edge of the envelope"
                                            : "%1 runs %2 past the %3 edge of the envelope")
                   .arg(part, length, QLatin1String(edges[f.edge]));
        break;
    case TLayoutFault::PastPlace:
        what = QStringLiteral("a line of %1 is %2 wider than its place on the envelope").arg(part, length);
        break;
    case TLayoutFault::Cut:
        what = QStringLiteral("%1 does not fit in its place on the envelope").arg(part);
        break;
    case TLayoutFault::Covers:
        what = QStringLiteral("%1 runs over %2").arg(part, QLatin1String(partName(f.other)));
        break;
    }
    return QStringLiteral("The envelope definition \"%1\" does not fit%2: %3.").arg(Definition, with, what);
}

TPageMetrics ReadPageMetrics(TZambPrinter &Printer)
{
    TPageMetrics m;
    m.LX = Printer.GetLogPixelsX();
    m.LY = Printer.GetLogPixelsY();
    m.PW = Printer.GetPageWidthPixels();
    m.PH = Printer.GetPageHeight();
    m.PhysW = Printer.GetPhysicalWidth();
    m.BM = Printer.GetBottomMargin();
    m.PWT = Printer.GetPageWidthTwips();
    m.PHT = Printer.GetPageHeightTwips();
    m.OffsetX = Printer.CustomSize() ? 0 : Printer.PhysicalOffsetX();
    // HORZRES and VERTRES are the GDI device caps for the printable area in pixels.
    m.PrintableWidth = Printer.GetDeviceCaps(HORZRES);
    m.PrintableHeight = Printer.GetDeviceCaps(VERTRES);
    // A printer that reports no paper sizes leaves a definition without one, unless it
    // has a custom size; the sheet the job would fall back on is not the envelope.
    m.Paper = Printer.GetPaperWidth() > 0 && Printer.GetPaperHeight() > 0;
    return m;
}

int ReturnTextLeft(const TReturnAddress &Return, int ReturnLeft, int LogPixelsX)
{
    // Without a picture, or without a usable dpi, ReturnLeft in hundredths of an inch goes
    // straight to twips: 50 gives 720.
    if (LogPixelsX <= 0 || Return.GraphicType() == 0)
        return ReturnLeft * 1440 / 100;
    // The position and the gap are in printer pixels; the gap is 0.15 inch.
    const int x = ReturnLeft * LogPixelsX / 100;
    const int gap = LogPixelsX * 15 / 100;
    int width = Return.GraphicWidth() * LogPixelsX / 100;
    // Type 2 uses the graphic's pixel width, and other types use GraphicWidth in hundredths of an
    // inch.
    if (Return.GraphicType() == 2) {
        // The icon at its own pixel size.
        const TGraphic *graphic = Return.Picture().Graphic();
        width = graphic && !graphic->Empty() ? graphic->Width() : 0;
    }
    // Example: LX 300, ReturnLeft 50 and GraphicWidth 100 give 150 + 300 + 45 = 495 px, which is
    // 495 * 1440 / 300 = 2376 twips.
    return static_cast<int>(qint64(x + width + gap) * 1440 / LogPixelsX);
}

TTextWidths TextWidths(const TEnvelopeData &Envelope, const TReturnAddress *Return, int PageWidthTwips,
                       int LogPixelsX)
{
    TTextWidths w;
    // The return text's right edge stays two inches from the printable right edge.
    if (Return)
        w.Return =
            std::max(0, PageWidthTwips - 2880 - ReturnTextLeft(*Return, Envelope.ReturnLeft(), LogPixelsX));
    // The destination runs from its left edge to the printable right edge, clamped at zero.
    w.Destination = std::max(0, PageWidthTwips - Envelope.DestinationLeft() * 1440 / 100);
    // The attention line ends at two fifths of the page unless that lies left of its start.
    const int left = Envelope.AttentionLeft() * 1440 / 100;
    // Example: a page 13680 twips wide gives right = 5472; with AttentionLeft 50, left is 720 and
    // the width is 4752. If left reaches 5472 or more, the full page width is used instead.
    int right = PageWidthTwips * 2 / 5;
    if (right <= left)
        right = PageWidthTwips;
    w.Attention = std::max(0, right - left);
    return w;
}
