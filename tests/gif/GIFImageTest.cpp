/*
 * Tests the GIF reader, writer and colour-table code at byte level. The giftest helpers build
 * blocks (ImageBlock, PackCodes, MakeGif), load them (LoadGif, which reports the error and the
 * warnings) and save them (SaveImage). Streams go through QBuffer, so byte offsets in saved output
 * are checked directly against the GIF layout: six signature bytes, a seven-byte screen
 * descriptor, then the global colour table. Colour-map checks rely on TColor keeping red in its
 * low byte, as the expected values show. Where a test counts warnings, it gathers them through a
 * SetOnWarning callback.
 */
#include "gif/GifOracle.h"

#include "gif/GIFExtensions.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace giftest;

namespace {

// A 1×1 frame whose raster, as later tests read back, holds the single index 1; many tests use it
// as the frame that must survive a load.
const QByteArray OnePixel = ImageBlock(1, 1, false, PackCodes(2, {{4, 3}, {1, 3}, {5, 3}}));

} // namespace

TEST(GIFImage, StreamRoutines)
{
    // BitsForColorCount gives the bits needed to index that many colours: none for zero colours,
    // at least one for a single colour, and eight for anything from 129 to 256.
    EXPECT_EQ(BitsForColorCount(0), 0);
    EXPECT_EQ(BitsForColorCount(1), 1);
    EXPECT_EQ(BitsForColorCount(2), 1);
    EXPECT_EQ(BitsForColorCount(3), 2);
    EXPECT_EQ(BitsForColorCount(5), 3);
    EXPECT_EQ(BitsForColorCount(129), 8);
    EXPECT_EQ(BitsForColorCount(256), 8);
    // ScanlineByteCount pads width × bits up to the alignment: 3 × 8 = 24 bits rounds to 32, so 4
    // bytes; 9 × 1 = 9 bits also rounds to 32; 17 × 1 = 17 bits at 16-bit alignment rounds to 32,
    // again 4 bytes.
    EXPECT_EQ(ScanlineByteCount(3, 8, 32), 4);
    EXPECT_EQ(ScanlineByteCount(9, 1, 32), 4);
    EXPECT_EQ(ScanlineByteCount(17, 1, 16), 4);

    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    WriteSubBlockStrings(out, {QString(), QStringLiteral("ab"), QString(256, u'x')});
    out.close();
    // The empty string writes nothing, 'ab' writes a length byte and two bytes, and the
    // 256-character string splits into blocks of 255 and 1, each with its length byte; one zero
    // byte ends the run, 262 bytes in all.
    EXPECT_EQ(bytes.size(), 1 + 2 + 1 + 255 + 1 + 1 + 1);
    // The write buffer is reused for reading: a zero is inserted after 'ab', and with the first
    // length later raised to 3 that sub-block holds 'aa' and then the zero.
    bytes.insert(3, QByteArray("\x00", 1));
    bytes[2] = 'a';
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    // Seeded with an entry to show that ReadSubBlockStrings replaces the list instead of appending
    // to it.
    QStringList read{QStringLiteral("old")};
    // A sub-block's string ends at its first zero byte.
    bytes[0] = char(3);
    ReadSubBlockStrings(in, read);
    // Each sub-block becomes one string, so the 256-character string written earlier comes back as
    // 255 and 1 characters.
    EXPECT_EQ(read, (QStringList{QStringLiteral("aa"), QString(255, u'x'), QStringLiteral("x")}));

    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    // On an exhausted stream ReadByte gives 0 without raising, while ReadExact raises GIFException
    // when it cannot fill the buffer.
    EXPECT_EQ(ReadByte(empty), 0);
    char buffer[2];
    EXPECT_THROW(ReadExact(empty, buffer, 2), GIFException);
}

TEST(GIFImage, HeaderSignature)
{
    struct Case
    {
        QByteArray Prefix;
        const char *Signature;
        bool Ok;
    } cases[] = {
        {"", "GIF89a", true},     {"", "gif87a", true},       {"", "GIFxyz", true},  {"abcd", "GIF89a", true},
        {"abc", "GIF89a", false}, {"abcde", "GIF89a", false}, {"", "PNG89a", false},
    };
    // Only the first three signature bytes are checked, without regard to case, since 'gif87a' and
    // 'GIFxyz' load; a prefix of exactly four bytes is accepted, but three or five fail.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Prefix.toStdString() + c.Signature);
        QByteArray gif = MakeGif(1, 1, 1, OnePixel);
        // MakeGif's six header bytes are overwritten with the case's signature before the prefix
        // is added.
        gif.replace(0, 6, c.Signature);
        const Loaded l = LoadGif(c.Prefix + gif);
        EXPECT_EQ(l.Error.isEmpty(), c.Ok) << l.Error.toStdString();
        if (!c.Ok) {
            EXPECT_EQ(l.Error, QStringLiteral("Invalid GIF signature"));
        }
    }
}

TEST(GIFImage, HeaderWritesPaddedMapAndVersion)
{
    TGIFImage image;
    for (int i = 0; i < 5; ++i)
        image.Header()->ColorMap()->Add(TColor(0x10 * (i + 1)));
    auto *sub = new TGIFSubImage(&image);
    image.Images()->Add(sub);
    sub->SetBounds(0, 0, 2, 1);
    QByteArray bytes = SaveImage(image);
    EXPECT_TRUE(bytes.startsWith("GIF87a"));
    // Byte 10 is the screen descriptor's packed field: 0x80 marks a global table and size bits 2
    // mean 2^(2+1) = 8 entries; the mask leaves out the colour resolution bits.
    EXPECT_EQ(uint8_t(bytes[10]) & 0x87, 0x82);
    // The table starts at 13; five colours take 15 bytes, so the three padding entries are the 9
    // zero bytes that follow.
    EXPECT_EQ(bytes.mid(13 + 15, 9), QByteArray(9, '\0'));
    // The image separator comes right after the 24 table bytes, so nothing else is written before
    // the frame.
    EXPECT_EQ(bytes[13 + 24], ',');

    // Either a non-zero aspect ratio or a sorted table moves the version to GIF89a; bit 0x08 of
    // the packed field is the sort flag.
    image.Header()->SetAspectRatio(49);
    EXPECT_TRUE(SaveImage(image).startsWith("GIF89a"));
    image.Header()->SetAspectRatio(0);
    image.Header()->ColorMap()->SetSorted(true);
    bytes = SaveImage(image);
    EXPECT_TRUE(bytes.startsWith("GIF89a"));
    EXPECT_EQ(uint8_t(bytes[10]) & 0x08, 0x08);

    TGIFImage none;
    // An image with no frames cannot be saved.
    EXPECT_THROW(SaveImage(none), GIFException);
}

TEST(GIFImage, ColorMapBasics)
{
    TGIFImage image;
    QStringList warnings;
    image.SetOnWarning([&](const void *, TGIFSeverity, const QString &m) { warnings.append(m); });
    TGIFColorMap &map = *image.Header()->ColorMap();
    // Reading from an empty map raises rather than warns; any warning it gave is cleared so the
    // later check sees exactly one.
    EXPECT_THROW(map.Colors(0), GIFException);
    warnings.clear();

    std::vector<int> capacities;
    for (int i = 0; i < 256; ++i) {
        map.Add(TColor(i));
        // Capacity is recorded only when it changes: 16, doubling to 64, then steps of 32 up to
        // the 256-entry limit.
        if (capacities.empty() || capacities.back() != map.Capacity())
            capacities.push_back(map.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{16, 32, 64, 96, 128, 160, 192, 224, 256}));
    try {
        map.Add(0);
        ADD_FAILURE();
    } catch (const GIFException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Color table overflow"));
    }
    // On a non-empty map an index past the end gives black and the 'Invalid color index' warning
    // instead of raising.
    EXPECT_EQ(map.Colors(300), TColor(0));
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Invalid color index")});
    // Delete checks its index, so 256 on a 256-entry map raises; deleting 0 shifts the rest down,
    // leaving TColor(1) first.
    EXPECT_THROW(map.Delete(256), GIFException);
    map.Delete(0);
    EXPECT_EQ(map.Count(), 255);
    EXPECT_EQ(map.Colors(0), TColor(1));

    map.Clear();
    map.Add(0x112233);
    map.Add(0x445566);
    map.Add(0x112233);
    // With duplicates, an unsorted lookup finds the later entry, index 2, while a sorted map gives
    // the first, index 0.
    EXPECT_EQ(map.IndexOf(0x112233), 2);
    map.SetSorted(true);
    EXPECT_EQ(map.IndexOf(0x112233), 0);
    EXPECT_EQ(map.IndexOf(0x999999), -1);
    // AddUnique returns index 1, where the colour already is.
    EXPECT_EQ(map.AddUnique(0x445566), 1);
    // TColor keeps red in the low byte, so 0x112233 is stored as the triple 0x33, 0x22, 0x11.
    EXPECT_EQ(map.Data()[0], (TColorTriple{0x33, 0x22, 0x11}));

    // Bitmap colour tables are blue, green, red, reserved; never more than 256 entries.
    std::vector<uint8_t> quads(300 * 4, 0);
    quads[0] = 1;
    quads[1] = 2;
    quads[2] = 3;
    // 300 quads are offered but the count stops at 256; the first quad's blue 1, green 2 and red 3
    // become TColor 0x010203.
    map.ImportColorTable(quads.data(), 300);
    EXPECT_EQ(map.Count(), 256);
    EXPECT_EQ(map.Colors(0), TColor(0x010203));
}

TEST(GIFImage, SortByUse)
{
    TGIFImage image;
    for (int i = 0; i < 4; ++i)
        image.Header()->ColorMap()->Add(TColor(i * 0x40));
    image.Header()->SetBackgroundColorIndex(1);
    auto *sub = new TGIFSubImage(&image);
    image.Images()->Add(sub);
    sub->SetBounds(0, 0, 4, 1);
    const uint8_t pixels[4] = {3, 1, 3, 3};
    std::memcpy(sub->Data(), pixels, 4);
    // Pixels use index 3 three times and index 1 once; Optimize orders entries by use, drops the
    // unused 0 and 2 and remaps the pixels, so 0xC0 becomes index 0 and 0x40 index 1.
    EXPECT_TRUE(image.Header()->ColorMap()->Optimize());
    TGIFColorMap &map = *image.Header()->ColorMap();
    EXPECT_TRUE(map.Sorted());
    ASSERT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Colors(0), TColor(0xC0));
    EXPECT_EQ(map.Colors(1), TColor(0x40));
    EXPECT_EQ(Pixels(*sub), (std::vector<uint8_t>{0, 1, 0, 0}));
    // The background index follows its colour 0x40, which lands at 1 again.
    EXPECT_EQ(image.Header()->BackgroundColorIndex(), 1);
}

TEST(GIFImage, SortByUseKeepsTransparentAndBackgroundEntries)
{
    TGIFImage image;
    for (int i = 0; i < 4; ++i)
        image.Header()->ColorMap()->Add(TColor(i + 1));
    image.Header()->SetBackgroundColorIndex(0);
    auto *sub = new TGIFSubImage(&image);
    image.Images()->Add(sub);
    sub->SetBounds(0, 0, 3, 1);
    // Index 9 lies outside the table and stays as it is.
    const uint8_t pixels[3] = {3, 3, 9};
    std::memcpy(sub->Data(), pixels, 3);
    auto *gce = new TGIFGraphicControlExtension(sub);
    sub->Extensions()->Add(gce);
    gce->SetTransparent(true);
    gce->SetTransparentColorIndex(2);
    // Only index 3 is drawn, yet the background entry (colour 1) and the transparent entry (colour
    // 3) are kept, giving three entries; colour 2 goes, and both indices are rewritten to point at
    // their old colours.
    EXPECT_TRUE(image.Header()->ColorMap()->Optimize());
    TGIFColorMap &map = *image.Header()->ColorMap();
    ASSERT_EQ(map.Count(), 3);
    EXPECT_EQ(map.Colors(0), TColor(4));
    EXPECT_EQ(Pixels(*sub), (std::vector<uint8_t>{0, 0, 9}));
    EXPECT_EQ(map.Colors(gce->TransparentColorIndex()), TColor(3));
    EXPECT_EQ(map.Colors(image.Header()->BackgroundColorIndex()), TColor(1));

    TGIFImage empty;
    empty.Header()->ColorMap()->Add(1);
    empty.Header()->ColorMap()->Add(2);
    // With no frames there are no pixels to count, and Optimize returns false.
    EXPECT_FALSE(empty.Header()->ColorMap()->Optimize());
}

TEST(GIFImage, BlockLoop)
{
    // Zero bytes between blocks are skipped.
    Loaded l = LoadGif(MakeGif(1, 1, 1, OnePixel + QByteArray(3, '\0') + OnePixel + QByteArray(2, '\0')));
    EXPECT_TRUE(l.Error.isEmpty());
    EXPECT_TRUE(l.Warnings.isEmpty());
    EXPECT_EQ(l.Image->Images()->Count(), 2);

    // A stray block byte ends the load; the first frame stays.
    l = LoadGif(MakeGif(1, 1, 1, OnePixel + "B" + OnePixel));
    EXPECT_EQ(l.Image->Images()->Count(), 1);
    // Two warnings: the unknown block, then the missing trailer where loading stopped.
    EXPECT_EQ(l.Warnings, (QStringList{QStringLiteral("Unknown GIF block type"),
                                       QStringLiteral("Invalid Image trailer")}));

    // Header and trailer only.
    l = LoadGif(MakeGif(1, 1, 1, QByteArray()));
    EXPECT_TRUE(l.Error.isEmpty());
    EXPECT_EQ(l.Image->Images()->Count(), 0);

    // A cut descriptor raises and puts the stream back.
    QByteArray cut = MakeGif(1, 1, 1, OnePixel.left(6), false);
    // Four leading bytes and a seek to 4 make the start position non-zero, so the check after the
    // throw tells a return to the start apart from a rewind to 0.
    cut.prepend("abcd");
    QBuffer buffer(&cut);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(4);
    TGIFImage image;
    try {
        image.LoadFromStream(buffer);
        ADD_FAILURE();
    } catch (const GIFException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Premature end of data"));
    }
    EXPECT_EQ(buffer.pos(), 4);
}

TEST(GIFImage, SubImageBoundsGrowTheScreen)
{
    TGIFImage image;
    QStringList warnings;
    image.SetOnWarning([&](const void *, TGIFSeverity, const QString &m) { warnings.append(m); });
    image.Header()->SetScreenWidth(25);
    image.Header()->SetScreenHeight(25);
    auto *sub = new TGIFSubImage(&image);
    image.Images()->Add(sub);
    // The 20×20 frame at (10,10) reaches 30 on both axes, past the 25×25 screen, so the screen
    // grows to 30×30 with three warnings; the frame's data is 20 × 20 = 400 bytes, one per pixel.
    sub->SetBounds(10, 10, 20, 20);
    EXPECT_EQ(warnings, (QStringList{QStringLiteral("Image width too small for contained frames"),
                                     QStringLiteral("Image height too small for contained frames"),
                                     QStringLiteral("Image exceeds Logical Screen size")}));
    EXPECT_EQ(image.Width(), 30);
    EXPECT_EQ(image.Height(), 30);
    EXPECT_EQ(sub->DataSize(), 400u);

    TGIFImage fresh;
    QStringList none;
    fresh.SetOnWarning([&](const void *, TGIFSeverity, const QString &m) { none.append(m); });
    // On a fresh image whose screen size was never set, the same frame grows the screen without
    // warnings.
    auto *other = new TGIFSubImage(&fresh);
    fresh.Images()->Add(other);
    other->SetBounds(10, 10, 20, 20);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(fresh.Width(), 30);
}

TEST(GIFImage, PalettesAndBitmapColourTables)
{
    TGIFImage image;
    TGIFColorMap &map = *image.Header()->ColorMap();
    // An empty map exports an empty palette.
    EXPECT_TRUE(map.ExportPalette().IsEmpty());
    map.Add(0x030201);
    map.Add(0x0000FF);
    const TPalette palette = map.ExportPalette();
    ASSERT_EQ(palette.Count(), 2);
    // The palette entry reads red 1, green 2, blue 3 from TColor 0x030201 and carries
    // PaletteFlagNoCollapse.
    EXPECT_EQ(palette.Entry(0), (TPaletteEntry{1, 2, 3, PaletteFlagNoCollapse}));

    map.ImportPalette(TPalette());
    EXPECT_EQ(map.Count(), 0);
    // The web-safe palette has 6 × 6 × 6 = 216 entries; index 1 × 36 + 2 × 6 + 5 picks levels 1, 2
    // and 5 of 0, 51, 102, 153, 204, 255, that is red 51, green 102 and blue 255.
    map.ImportPalette(CreateWebSafePalette());
    EXPECT_EQ(map.Count(), 216);
    EXPECT_EQ(map.Colors(1 * 36 + 2 * 6 + 5), TColor(51 | (102 << 8) | (255 << 16)));

    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    bitmap.SetColorTable({TRGBQuad{10, 20, 30, 0}, TRGBQuad{1, 2, 3, 0}});
    // ImportDIBColors takes the bitmap's blue, green, red quads, so {10, 20, 30} becomes red 30,
    // green 20, blue 10.
    map.ImportDIBColors(bitmap);
    ASSERT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Colors(0), TColor(30 | (20 << 8) | (10 << 16)));
}

TEST(GIFImage, ReadsWhatOtherProgramsWrite)
{
    // An extension of a label we do not know, then a frame without width: both read past.
    const QByteArray unknown("\x21\x02\x01q\x00", 5);
    const QByteArray noWidth = ImageBlock(0, 5, false, PackCodes(2, {{4, 3}, {5, 3}}));
    // The unknown extension and the zero-width frame load without warnings: the extension is held
    // by the empty first frame, and the one real frame is second.
    Loaded l = LoadGif(MakeGif(1, 1, 1, unknown + noWidth + OnePixel));
    ASSERT_TRUE(l.Error.isEmpty()) << l.Error.toStdString();
    EXPECT_TRUE(l.Warnings.isEmpty()) << l.Warnings.join(u'|').toStdString();
    ASSERT_EQ(l.Image->Images()->Count(), 2);
    EXPECT_TRUE(l.Image->Images()->SubImages(0)->Empty());
    EXPECT_NE(
        dynamic_cast<TGIFUnknownExtension *>(l.Image->Images()->SubImages(0)->Extensions()->Extensions(0)),
        nullptr);
    EXPECT_EQ(Pixels(*l.Image->Images()->SubImages(1)), std::vector<uint8_t>{1});
    EXPECT_EQ(l.Image->Width(), 1);
    // Saving writes the unknown extension back byte for byte.
    EXPECT_TRUE(SaveImage(*l.Image).contains(unknown));
}

TEST(GIFImage, AnAnimationStandsStillOnTheFirstFrameItHolds)
{
    // Frames without a delay are shown for no time: the still is built up to the
    // first frame with one; without one, a looping animation's first frame, or all.
    const QByteArray loop = QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    const QByteArray noDelay("\x21\xF9\x04\x00\x00\x00\x00\x00", 8);
    const QByteArray delay("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
    const QByteArray second = ImageBlock(1, 1, false, PackCodes(2, {{4, 3}, {2, 3}, {5, 3}}));
    const QByteArray third = ImageBlock(1, 1, false, PackCodes(2, {{4, 3}, {3, 3}, {5, 3}}));
    // Each combination has three one-pixel frames whose stills are 0x010101, 0x020202 and 0x030303
    // in order; held gives the second frame the delay.
    for (const bool looping : {true, false}) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(testing::Message() << looping << held);
            Loaded l = LoadGif(MakeGif(1, 1, 2,
                                       (looping ? loop : QByteArray()) + noDelay + OnePixel
                                           + (held ? delay : noDelay) + second + noDelay + third));
            ASSERT_TRUE(l.Error.isEmpty()) << l.Error.toStdString();
            // Held stops at the second frame, the first one with a delay; otherwise a looping file
            // stops at the first frame and a non-looping one is built up through all three.
            const TColor still = held ? 0x020202 : looping ? 0x010101 : 0x030303;
            ASSERT_NE(l.Image->GetBitmap(), nullptr);
            EXPECT_EQ(l.Image->GetBitmap()->Pixel(0, 0) & 0xFFFFFF, still);
            // With AnimatedPaint cleared, Draw must paint the same still that GetBitmap holds.
            l.Image->SetDrawOptions(l.Image->DrawOptions() & ~AnimatedPaint);
            QImage shown(1, 1, QImage::Format_RGB32);
            QPainter painter(&shown);
            l.Image->Draw(painter, QRect(0, 0, 1, 1));
            painter.end();
            EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, still);
        }
    }
}

TEST(GIFImage, AFrameWithoutPixelsNeedsNoColourTable)
{
    // Frames of no height or no size that declare a local table of 256 colours: left
    // out with the raster kept, left out with the raster, or there as declared.
    const QByteArray raster = PackCodes(2, {{4, 3}, {5, 3}});
    // Byte 9 of an image block is the descriptor's packed field; 0x87 sets the local-table flag
    // with size bits 7, that is 2^8 = 256 entries.
    const auto declaring = [](QByteArray block) {
        block[9] = char(0x87);
        return block;
    };
    QByteArray table;
    for (int i = 0; i < 256; ++i)
        table.append(QByteArray(3, char(i)));
    const QByteArray zeroHeight = declaring(ImageBlock(1, 0, false, raster));
    const QByteArray zeroSize = declaring(ImageBlock(0, 0, false, QByteArray()));
    // Only this frame actually carries the 768 table bytes before its raster.
    const QByteArray withTable = declaring(ImageBlock(0, 0, false, QByteArray())) + table + raster;
    for (const QByteArray &frames : {zeroHeight, zeroSize, withTable, zeroHeight + zeroSize + withTable}) {
        Loaded l = LoadGif(MakeGif(1, 1, 1, frames + OnePixel));
        ASSERT_TRUE(l.Error.isEmpty()) << l.Error.toStdString();
        const TGIFImageList &images = *l.Image->Images();
        ASSERT_GE(images.Count(), 2);
        EXPECT_TRUE(images.SubImages(0)->Empty());
        EXPECT_EQ(Pixels(*images.SubImages(images.Count() - 1)), std::vector<uint8_t>{1});
        // The frame before OnePixel has 256 entries only when it is withTable; frames whose table
        // is left out end up with none.
        EXPECT_EQ(images.SubImages(images.Count() - 2)->ColorMap()->Count(),
                  frames.endsWith(withTable) ? 256 : 0);
    }
    // A table declared and left out, with the file ending there.
    EXPECT_TRUE(LoadGif(MakeGif(1, 1, 1, zeroSize, false)).Error.isEmpty());
}
