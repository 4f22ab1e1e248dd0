/*
 * Shows an envelope definition as a scaled drawing with rulers and lets the user drag its four
 * markers to change the definition's distances. LayoutEnvelopeSample reads the current definition
 * from the store and the printer's sheet, gets pixel rectangles from LayoutSample and places the
 * envelope, printable area, stamp and markers. A press on a marker hides it and shows the drag
 * label m_panelMove, which grabs the mouse. Moves then carry the label along, and the release
 * hands its new top left to SampleDrop and writes the result back into the definition. m_dragging
 * holds the dragged marker's index, or -1 while no drag runs, and each mouse handler checks it.
 */
#include "ui/definitions/EnvsizesSample.h"

#include "engine/DefinitionStore.h"
#include "foundation/Measurements.h"
#include "foundation/QmPrinter.h"
#include "foundation/Ruler.h"
#include "platform/GuardedSlot.h"
#include "platform/HelpService.h"
#include "ui/Artwork.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>

namespace {

// Thickness in pixels of both ruler strips; resizeEvent moves the scroll box this far in from the
// top and the left.
constexpr int rulerDepth = 20;

// Sets the background to color with black text; autoFillBackground is needed, or a plain QWidget
// or QLabel never paints the palette's Window colour.
void paint(QWidget *w, const QColor &color)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

// The aggregate is filled by position, so this order must match the field order of
// TSampleDistances: return, destination, attention, facing mark, then the two tri-fold distances.
TSampleDistances distancesOf(const TEnvelopeData &d)
{
    return {d.ReturnLeft(),          d.ReturnTop(),      d.DestinationLeft(),
            d.DestinationBottom(),   d.AttentionLeft(),  d.AttentionBottom(),
            d.FacingMarkFromRight(), d.TriFoldFromTop(), d.TriFoldFromBottom()};
}

} // namespace

// Nests the canvas, the envelope frame, the printable-area frame and then the stamp and markers,
// so each child's position is relative to its parent, as LayoutSample's rectangles are. The
// envelope stays hidden until LayoutEnvelopeSample finds a current definition.
TEnvelopeSample::TEnvelopeSample(DefinitionStore &Store, QWidget *parent) : QWidget(parent), m_store(Store)
{
    m_panelRulerHorizontal = new QWidget(this);
    // The horizontal ruler sits in its own panel, so the panel can cover the corner above the
    // vertical ruler while the ruler itself starts at rulerDepth.
    m_rulerHorizontal = new TRuler(m_panelRulerHorizontal);
    m_rulerVertical = new TRuler(this);
    m_rulerVertical->SetRuler(rtVertical);
    QFont small = font();
    small.setPointSize(7);
    m_rulerHorizontal->SetFont(small);
    m_rulerVertical->SetFont(small);

    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    auto *canvas = new QWidget;
    paint(canvas, palette().color(QPalette::Dark));
    m_panelEnvelope = new QFrame(canvas);
    m_panelEnvelope->setFrameShape(QFrame::Box);
    paint(m_panelEnvelope, palette().color(QPalette::Mid));
    SetHelpContext(m_panelEnvelope, 20114);
    m_panelUsable = new QFrame(m_panelEnvelope);
    paint(m_panelUsable, palette().color(QPalette::Window));
    m_imageStamp = new QLabel(m_panelUsable);
    m_imageStamp->setScaledContents(true);
    m_imageStamp->setPixmap(StampPicture(0));

    m_markers[int(TSampleMarker::Return)] =
        marker(QStringLiteral("Return Address"), QStringLiteral("Click and drag to move the return address"),
               {85, 27});
    m_markers[int(TSampleMarker::Destination)] =
        marker(QStringLiteral("Destination Address"),
               QStringLiteral("Click and drag to move the destination address"), {85, 27});
    m_markers[int(TSampleMarker::Attention)] =
        marker(QStringLiteral("Attention Line"), QStringLiteral("Click and drag to move the attention line"),
               {72, 27});
    m_markers[int(TSampleMarker::FacingMark)] = marker(
        QString(), QStringLiteral("Click and drag to move the facing mark (bar code next to the stamp)"),
        {10, 28});
    // The drag label is built by marker() too, so the event filter also watches it; this matters
    // because the label receives the grabbed mouse events during a drag.
    m_panelMove = marker(QString(), QString(), {85, 27});
    m_panelMove->setCursor(Qt::SizeAllCursor);
    m_panelMove->hide();
    m_scrollBox->setWidget(canvas);
    m_panelEnvelope->hide();
}

// Every marker is a child of the printable-area panel, so its position uses the same coordinates
// as the Return, Attention and Destination rectangles. The filter installed here sends its mouse
// events to eventFilter.
QLabel *TEnvelopeSample::marker(const QString &caption, const QString &hint, QSize size)
{
    auto *m = new QLabel(caption, m_panelUsable);
    m->setFrameShape(QFrame::Box);
    m->setAlignment(Qt::AlignCenter);
    m->setWordWrap(true);
    m->setToolTip(hint);
    m->setCursor(Qt::CrossCursor);
    QFont small = m->font();
    small.setPointSize(7);
    m->setFont(small);
    paint(m, Qt::white);
    m->resize(size);
    m->installEventFilter(this);
    return m;
}

// At least 1, so the pixel-to-hundredths conversions never divide by zero.
int TEnvelopeSample::PixelsPerInch() const
{
    return std::max(1, logicalDpiX());
}

// Upright compares the printer's physical width and height; tri-fold holds only when a current
// definition exists and says so.
TSampleSheet TEnvelopeSample::sheet() const
{
    TZambPrinter &printer = *PrinterInstance();
    const TEnvelopeData *data = m_store.CurrentEnvelope();
    return {printer.GetPaperWidth(),         printer.GetPaperHeight(),
            printer.GetLeftMargin(),         printer.GetTopMargin(),
            printer.GetRightMargin(),        printer.GetBottomMargin(),
            data && data->IsTriFoldLetter(), printer.GetPhysicalWidth() < printer.GetPhysicalHeight()};
}

void TEnvelopeSample::LayoutEnvelopeSample()
{
    // A layout ends any drag.
    if (m_dragging >= 0) {
        // The grab is released before the label is hidden, so the mouse does not stay captured by
        // a widget that is no longer shown.
        m_panelMove->releaseMouse();
        m_panelMove->hide();
        m_dragging = -1;
    }
    const TEnvelopeData *data = m_store.CurrentEnvelope();
    // Without a current definition nothing is drawn; the markers keep their old places inside the
    // hidden envelope.
    if (!data) {
        m_panelEnvelope->hide();
        return;
    }
    QLabel *returnMarker = Marker(TSampleMarker::Return);
    QLabel *attention = Marker(TSampleMarker::Attention);
    // The return and attention markers keep their current sizes; LayoutSample only positions them.
    m_geometry =
        LayoutSample(distancesOf(*data), sheet(), PixelsPerInch(), returnMarker->size(), attention->size());
    // Negative widths or heights, which occur when the margins exceed the paper, become a size of
    // zero.
    const auto place = [](QWidget *w, const QRect &r) {
        w->setGeometry(r.x(), r.y(), std::max(0, r.width()), std::max(0, r.height()));
        w->show();
    };
    place(m_panelEnvelope, m_geometry.Envelope);
    place(m_panelUsable, m_geometry.Usable);
    place(m_imageStamp, m_geometry.Stamp);
    place(Marker(TSampleMarker::FacingMark), m_geometry.FacingMark);
    place(returnMarker, m_geometry.Return);
    place(attention, m_geometry.Attention);
    place(Marker(TSampleMarker::Destination), m_geometry.Destination);
    // The scrolled canvas gets the envelope's size plus one pixel each way, and 1 by 1 when the
    // envelope has no size.
    m_scrollBox->widget()->resize(std::max(0, m_geometry.Envelope.width()) + 1,
                                  std::max(0, m_geometry.Envelope.height()) + 1);
}

// Measure 0 gives inch units of 4 ticks and 1 gives metric units of 1 tick; any other value leaves
// the rulers as they were. The factor 3/10 is close to the drawing's 100/333 scale: at 96 pixels
// per inch an inch spans 96*3/10 = 28 pixels.
void TEnvelopeSample::SetRulerScale(int Measure)
{
    const int p = PixelsPerInch();
    int pixels = 0;
    int ticks = 0;
    if (Measure == 0) {
        pixels = p * 3 / 10;
        ticks = 4;
    } else if (Measure == 1) {
        pixels = DivMetricToInch(p) * 3 / 10;
        ticks = 1;
    } else {
        return;
    }
    for (TRuler *ruler : {m_rulerHorizontal, m_rulerVertical}) {
        ruler->SetPixelsPerUnit(pixels);
        ruler->SetTicksPerUnit(ticks);
    }
}

void TEnvelopeSample::LoadSampleStamp(const QPixmap &Stamp)
{
    // A price without a picture of its own leaves the stamp shown.
    if (Stamp.isNull())
        return;
    m_imageStamp->setPixmap(Stamp);
    m_imageStamp->update();
}

// The horizontal ruler's geometry lies within its panel, so its x of rulerDepth lines it up with
// the scroll box below while the panel spans the whole top strip.
void TEnvelopeSample::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_panelRulerHorizontal->setGeometry(0, 0, width(), rulerDepth);
    m_rulerVertical->setGeometry(0, rulerDepth, rulerDepth, height() - rulerDepth);
    m_rulerHorizontal->setGeometry(rulerDepth, 0, width() - rulerDepth, rulerDepth);
    m_scrollBox->setGeometry(rulerDepth, rulerDepth, width() - rulerDepth, height() - rulerDepth);
}

// inMarker is the press point within the marker; keeping it as m_dragOffset lets move() hold that
// same point of the label under the cursor. m_dragStart records where the marker stood.
void TEnvelopeSample::press(int which, const QPoint &inMarker)
{
    if (m_dragging >= 0)
        return; // a second button on the marker being dragged
    QLabel *m = m_markers[which];
    m_dragging = which;
    m_dragStart = m->pos();
    m_dragOffset = inMarker;
    // The drag label takes the marker's geometry and text and is raised above the stamp and the
    // other markers.
    m_panelMove->setGeometry(m->geometry());
    m_panelMove->setText(m->text());
    m->hide();
    m_panelMove->show();
    m_panelMove->raise();
    // The stand-in takes the mouse until the button comes up, wherever it goes.
    m_panelMove->grabMouse();
}

// Example: with an offset of (10, 5) and the cursor at (120, 45) in the printable area, the
// label's top left goes to (110, 40).
void TEnvelopeSample::move(const QPoint &inUsable)
{
    m_panelMove->move(inUsable - m_dragOffset);
}

// The drag state is reset and the grab released first, so nothing later in this method can leave a
// drag half running. Without a current definition, the marker stays where it was dropped and
// nothing is stored.
void TEnvelopeSample::drop(const QPoint &inUsable)
{
    const int which = m_dragging;
    m_dragging = -1;
    m_panelMove->releaseMouse();
    m_panelMove->hide();
    const QPoint newTopLeft = inUsable - m_dragOffset;
    QLabel *m = m_markers[which];
    m->move(newTopLeft);
    m->show();
    TEnvelopeData *data = m_store.CurrentEnvelope();
    if (!data)
        return;
    // SampleDrop returns all distances, but only the two that belong to the dropped marker, or one
    // for the facing mark, are written back.
    const TSampleDistances d = SampleDrop(distancesOf(*data), TSampleMarker(which), newTopLeft, m_geometry,
                                          sheet(), PixelsPerInch());
    switch (TSampleMarker(which)) {
    case TSampleMarker::Return:
        data->SetReturnLeft(d.ReturnLeft);
        data->SetReturnTop(d.ReturnTop);
        break;
    case TSampleMarker::Destination:
        data->SetDestinationLeft(d.DestinationLeft);
        data->SetDestinationBottom(d.DestinationBottom);
        break;
    case TSampleMarker::Attention:
        data->SetAttentionLeft(d.AttentionLeft);
        data->SetAttentionBottom(d.AttentionBottom);
        break;
    case TSampleMarker::FacingMark: data->SetFacingMarkFromRight(d.FacingMarkFromRight); break;
    }
    // With an OnDropped handler, laying out again is left to it; otherwise the sample lays itself
    // out again, which puts the marker at the converted, truncated distances.
    if (OnDropped)
        OnDropped();
    else
        LayoutEnvelopeSample();
}

// Only press, move and release are handled here; every other event goes to the base class.
bool TEnvelopeSample::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The events come from different widgets, first a marker and then the grabbing drag label.
    // Positions are therefore taken from the global point and mapped into the printable area,
    // where all the markers live.
    const QPoint inUsable = m_panelUsable->mapFromGlobal(mouse->globalPosition().toPoint());
    if (type == QEvent::MouseButtonPress) {
        // A press starts a drag only on one of the four markers and only while no drag runs; a
        // press during a drag is swallowed, so it cannot start another.
        for (int i = 0; i < 4; ++i)
            if (watched == m_markers[i] && m_dragging < 0) {
                const int which = i;
                RunGuarded([&] { press(which, mouse->position().toPoint()); });
                return true;
            }
        return m_dragging >= 0;
    }
    // Moves and releases without a drag pass through; during a drag, any release of any button
    // ends it.
    if (m_dragging < 0)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::MouseMove)
        move(inUsable);
    else
        RunGuarded([&] { drop(inUsable); });
    return true;
}
