/*
 * Shows one clip-art picture in a widget and turns what the widget shows into a JPEG file.
 * ReadClipPicture reads a file's bytes through ReadRegularFile, passes SVG text through
 * SelfContainedSvg before a QSvgRenderer sees it, and decodes other formats with QImageReader,
 * scaled down to MaxSide. LoadClip keeps the result and sizes the widget to it, and paintEvent
 * draws it. To save, MakeBitmap renders the widget into a 24-bit TBitmap, WhitenBackground can
 * turn the top-left colour white, SaveAsJpeg writes the bitmap, and FreeBitmap drops it
 * afterwards.
 */
#include "integrations/clipart/ClipArtContainer.h"

#include "platform/Exception.h"
#include "platform/JpegImage.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

TOleContainerArt::TOleContainerArt(QWidget *parent) : QWidget(parent)
{
    // The widget paints its own white background, so whatever the clip does not cover renders as
    // white.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

TOleContainerArt::~TOleContainerArt() = default;

bool TOleContainerArt::MakeBitmap(bool WhiteBackground)
{
    // The bitmap is built aside and kept only when the copy succeeds; a failed copy leaves Bitmap
    // as it was.
    auto bitmap = std::make_unique<TBitmap>();
    if (!CopyContainerImage(*bitmap))
        return false;
    Bitmap = std::move(bitmap);
    if (WhiteBackground)
        WhitenBackground();
    return true;
}

bool TOleContainerArt::CopyContainerImage(TBitmap &Target)
{
    if (width() <= 0 || height() <= 0)
        return false;
    // Filled white first, then render paints the widget's background and clip over it.
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    render(&image);
    Target.FromImage(image);
    // Three bytes per pixel is what WhitenBackground steps through with 3 * x.
    Target.SetPixelFormat(TPixelFormat::pf24bit);
    return true;
}

void TOleContainerArt::WhitenBackground()
{
    if (!Bitmap || Bitmap->Empty())
        return;
    // The top-left pixel's colour counts as the background, compared in the blue, green, red order
    // of the scan line's bytes: with a background of (240, 240, 240), every pixel of exactly that
    // becomes (255, 255, 255), while (240, 240, 241) stays.
    const QRgb background = Bitmap->Pixel(0, 0);
    const uint8_t b = uint8_t(qBlue(background));
    const uint8_t g = uint8_t(qGreen(background));
    const uint8_t r = uint8_t(qRed(background));
    for (int y = 0; y < Bitmap->Height(); ++y) {
        uint8_t *row = Bitmap->ScanLine(y);
        for (int x = 0; x < Bitmap->Width(); ++x) {
            uint8_t *p = row + 3 * x;
            if (p[0] == b && p[1] == g && p[2] == r)
                p[0] = p[1] = p[2] = 255;
        }
    }
}

void TOleContainerArt::SaveAsJpeg(const QString &FileName)
{
    if (!Bitmap)
        throw Exception(QStringLiteral("There is no picture to save."));
    const QFileInfo target(FileName);
    // Only a missing file or an empty regular file may be written; a file with content, or a
    // directory of that name, throws.
    if (target.exists() && (!target.isFile() || target.size() > 0))
        throw Exception(QStringLiteral("The file \"%1\" exists already; it was not replaced.").arg(FileName));
    TJPEGImage jpeg;
    jpeg.Assign(Bitmap.get());
    jpeg.SaveToFile(FileName);
}

void TOleContainerArt::FreeBitmap()
{
    Bitmap.reset();
}

TOleContainerClipArt::TOleContainerClipArt(QWidget *parent) : TOleContainerArt(parent)
{
    CreateArtObject();
}

TOleContainerClipArt::~TOleContainerClipArt() = default;

void TOleContainerClipArt::CreateArtObject()
{
    // An empty clip file is what the picker reads as "nothing chosen".
    m_clipFile.clear();
    m_clip = TClipPicture();
    setFixedSize(60, 60);
    update();
}

void TOleContainerClipArt::LoadClip(const QString &FileName)
{
    TClipPicture clip;
    QString error;
    // m_clip is replaced only after the read succeeds, so a failed load leaves the previous clip
    // showing.
    if (!ReadClipPicture(FileName, MaxSide, clip, error))
        throw Exception(error);
    QSize natural = clip.Natural;
    // An SVG without a default size is shown at 60 by 60.
    if (natural.isEmpty())
        natural = QSize(60, 60);
    // Scaled keeping its aspect: 4096 by 1024 becomes 2048 by 512.
    if (natural.width() > MaxSide || natural.height() > MaxSide)
        natural = natural.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio);
    m_clip = std::move(clip);
    m_clipFile = FileName;
    // A very thin picture can scale to a zero side (5000 by 1 gives 2048 by 0), so each side is
    // kept at least 1.
    setFixedSize(natural.expandedTo(QSize(1, 1)));
    update();
}

void TOleContainerClipArt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect all(QPoint(0, 0), size());
    // Both kinds are stretched over the whole widget, which LoadClip has sized to the clip.
    if (m_clip.Svg)
        m_clip.Svg->render(&painter, all);
    else if (!m_clip.Image.isNull())
        painter.drawImage(all, m_clip.Image);
}

namespace {

// Embedded pictures are kept only when their bytes are of a raster format.
bool IsRasterData(QStringView Uri)
{
    // Without a comma there is no payload, and the link counts as outside. The part before the
    // comma picks base64 or percent decoding; the decoded bytes must start with a PNG, JPEG, GIF
    // or BMP signature.
    const qsizetype comma = Uri.indexOf(u',');
    if (comma < 0)
        return false;
    const QByteArray payload = Uri.mid(comma + 1).toLatin1();
    const QByteArray bytes = Uri.left(comma).endsWith(u";base64", Qt::CaseInsensitive)
                                 ? QByteArray::fromBase64(payload)
                                 : QByteArray::fromPercentEncoding(payload);
    return bytes.startsWith("\x89PNG") || bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("GIF8")
           || bytes.startsWith("BM");
}

} // namespace

QByteArray SelfContainedSvg(const QByteArray &Svg)
{
    QXmlStreamReader reader(Svg);
    // Names are copied as written, prefixes and all.
    reader.setNamespaceProcessing(false);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    // The left-out image element sets this to 1, each nested start adds 1 and each end takes 1, so
    // copying resumes after its matching end element.
    int skipped = 0; // depth inside a left-out element
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (skipped > 0) {
            skipped += token == QXmlStreamReader::StartElement ? 1
                       : token == QXmlStreamReader::EndElement ? -1
                                                               : 0;
            continue;
        }
        switch (token) {
        case QXmlStreamReader::StartElement: {
            QXmlStreamAttributes kept;
            bool outside = false;
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                const QStringView name = attribute.qualifiedName();
                const QStringView value = attribute.value().trimmed();
                // An href under any prefix is a link. A fragment ("#id") stays, as does a data URI
                // with raster bytes; any other link is dropped from the attributes and marks the
                // element.
                const bool link = name == u"href" || name.endsWith(u":href");
                if (link && !value.startsWith(u'#')
                    && !(value.startsWith(u"data:", Qt::CaseInsensitive) && IsRasterData(value)))
                    outside = true;
                else
                    kept.append(attribute);
            }
            const QStringView element = reader.qualifiedName();
            // Only an image element is left out whole; any other element with such a link is
            // written without that attribute.
            if (outside && (element == u"image" || element.endsWith(u":image"))) {
                skipped = 1;
                break;
            }
            writer.writeStartElement(element.toString());
            writer.writeAttributes(kept);
            break;
        }
        // Declarations and entities could bring in what is not in the bytes.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::ProcessingInstruction: break;
        default: writer.writeCurrentToken(reader);
        }
    }
    // On a parse error the partial output is discarded and empty bytes are returned.
    return reader.hasError() ? QByteArray() : out;
}

bool ReadClipPicture(const QString &FileName, int MaxSide, TClipPicture &Clip, QString &Error)
{
    QByteArray bytes;
    // Size limit and file checks are ReadRegularFile's, which fills Error itself when it refuses.
    if (!ReadRegularFile(FileName, kMaxPictureBytes, bytes, Error))
        return false;
    // Set before any test, so every later false return carries this message; success clears it.
    Error = QStringLiteral("\"%1\" is not a picture that can be read.").arg(FileName);
    // SVG is chosen only by the extension, in any case; any other name goes to QImageReader, which
    // tells the format from the content.
    if (FileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        auto svg = std::make_unique<QSvgRenderer>(SelfContainedSvg(bytes));
        if (!svg->isValid())
            return false;
        Clip.Natural = svg->defaultSize();
        Clip.Svg = std::move(svg);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Reading the stored size first lets a large raster decode straight at reduced size: 8000
        // by 4000 with MaxSide 2048 is decoded at 2048 by 1024. When the size is unknown the
        // picture is decoded at full size.
        const QSize stored = reader.size();
        if (stored.isValid() && (stored.width() > MaxSide || stored.height() > MaxSide))
            reader.setScaledSize(stored.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio));
        Clip.Image = reader.read();
        if (Clip.Image.isNull())
            return false;
        Clip.Natural = Clip.Image.size();
    }
    Error.clear();
    return true;
}
