#pragma once

#include "platform/Graphics.h"

#include <QImage>
#include <QString>
#include <QSvgRenderer>
#include <QWidget>

#include <memory>

// The container that shows a clip and turns what it shows into a JPEG file: it
// renders itself into a bitmap (not a copy of the screen, so nothing covering it
// gets in), whitens the background and saves the bitmap through our JPEG class.
class TOleContainerArt : public QWidget
{
public:
    explicit TOleContainerArt(QWidget *parent = nullptr);
    ~TOleContainerArt() override;

    // Only while a picture is being made.
    std::unique_ptr<TBitmap> Bitmap;

    // Starts afresh: no clip, 60 by 60 pixels.
    virtual void CreateArtObject() = 0;

    // A 24-bit bitmap of what the container shows, its background whitened when
    // asked; false (and no bitmap) for a container of no size.
    bool MakeBitmap(bool WhiteBackground);
    bool CopyContainerImage(TBitmap &Target);
    // Every pixel of exactly the top-left pixel's colour becomes white.
    void WhitenBackground();
    // Writes the bitmap as JPEG through a temporary file. A file that already
    // has content is never replaced (only the empty one reserved for the clip);
    // throws Exception.
    void SaveAsJpeg(const QString &FileName);
    void FreeBitmap();
};

// A clip as it is drawn: an SVG, or a raster picture scaled to fit MaxSide.
struct TClipPicture
{
    std::unique_ptr<QSvgRenderer> Svg;
    QImage Image;
    QSize Natural;
};

// Reads a clip from its own bytes only, never from a file or device it names: the
// file must be a regular one (a pipe would stop the window), and an SVG's links to
// anything outside it are left out. False, with Error in words, for no picture.
bool ReadClipPicture(const QString &FileName, int MaxSide, TClipPicture &Clip, QString &Error);

// The SVG without what would be read from outside it: images named by file or
// address, and embedded ones that are not plain raster pictures (an embedded SVG
// would name files of its own). Empty when the bytes are not well-formed XML.
QByteArray SelfContainedSvg(const QByteArray &Svg);

// The container of the clip-art picker: draws one clip (SVG or PNG) at its
// natural size and takes that size.
class TOleContainerClipArt : public TOleContainerArt
{
public:
    explicit TOleContainerClipArt(QWidget *parent = nullptr);
    ~TOleContainerClipArt() override;

    void CreateArtObject() override;
    // Shows the clip; throws Exception for a file that is no readable picture.
    void LoadClip(const QString &FileName);
    const QString &ClipFile() const { return m_clipFile; }

    // The largest side a clip is drawn with; larger ones are scaled down.
    static constexpr int MaxSide = 2048;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_clipFile;
    TClipPicture m_clip;
};
