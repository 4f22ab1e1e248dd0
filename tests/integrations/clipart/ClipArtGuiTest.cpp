/*
 * Exercises the clip-art chooser. It covers probing for a library folder and an organizer program,
 * searching and choosing clips, writing the chosen clip as a JPEG on a white background, drawing
 * thumbnails, refusing to read files that an SVG links to, and the return-address editor's import
 * button. One QApplication is made on first use and kept for the whole process. Each test starts
 * the clip-art service with a library folder and an organizer path, and TearDown stops it along
 * with the unique-name service and the JPEG format registration. Message boxes go to the scripted
 * message service, whose shown list the tests count and read.
 */
#include "integrations/clipart/ClipArtContainer.h"
#include "integrations/clipart/ClipArtGallery.h"
#include "integrations/clipart/SelectClipArt.h"

#include "engine/RetAddr.h"
#include "engine/ReturnAddressStore.h"
#include "foundation/QmIniFile.h"
#include "foundation/Unique.h"
#include "platform/Exception.h"
#include "platform/JpegImage.h"
#include "support/ScriptedMessageService.h"
#include "ui/returnaddresses/Retaddrs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The clip fixtures sit under the test data folder given at build time.
const QString fixture = QStringLiteral(PLIKORA_TEST_DATA "/clipart");

QApplication &App()
{
    // argc and argv are static because QApplication keeps references to them for its whole life.
    // The application is created once and never deleted.
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// Each channel must be above 235, which leaves room for JPEG loss around pure white.
bool NearWhite(QRgb c)
{
    return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235;
}

class ClipArtGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(dir.isValid());
        RegisterJPEGFormat();
        StartUnique();
    }
    void TearDown() override
    {
        StopClipArt();
        StopUnique();
        UnregisterJPEGFormat();
    }
    TFormChooseClipArt &form() { return *GetChooseClipArtForm(); }

    QTemporaryDir dir;
    ScriptedMessageService messages;
};

TEST_F(ClipArtGuiTest, TheProbeFindsNoneTheLibraryOrTheOrganizer)
{
    // A library folder that does not exist and no organizer give kind 0, and nothing can be
    // launched.
    StartClipArt({dir.filePath("missing"), {}});
    EXPECT_EQ(ClipArtGalleryKind, 0);
    EXPECT_FALSE(LaunchClipOrganizer());
    StartClipArt({fixture, {}});
    EXPECT_EQ(ClipArtGalleryKind, 1);
    EXPECT_FALSE(LaunchClipOrganizer());
    // Both: the organizer wins; one that cannot start is a failure, not a success.
    StartClipArt({fixture, dir.filePath("no-organizer")});
    EXPECT_EQ(ClipArtGalleryKind, 2);
    EXPECT_FALSE(LaunchClipOrganizer());
    // /bin/true exits successfully, so the launch counts as a success.
    StartClipArt({{}, QStringLiteral("/bin/true")});
    EXPECT_EQ(ClipArtGalleryKind, 2);
    EXPECT_TRUE(LaunchClipOrganizer());
}

TEST_F(ClipArtGuiTest, AChosenClipBecomesAJpegWithItsBackgroundWhite)
{
    StartClipArt({fixture, {}});
    // An empty search lists all four fixture clips; the search for BLUE leaves exactly one.
    form().Search(QString());
    EXPECT_EQ(form().ListClips->count(), 4);
    form().Search(QStringLiteral("BLUE"));
    ASSERT_EQ(form().ListClips->count(), 1);
    form().ListClips->setCurrentRow(0);
    TOleContainerClipArt *container = form().OleContainerClipArt;
    // Selecting the row loads the clip into the container, which takes the clip's 80×60 size.
    EXPECT_EQ(container->size(), QSize(80, 60));

    // The target name is a fresh unique .jpg in the temporary folder, so the write is not refused
    // as an existing file.
    form().FileName = UniqueFileName(QStringLiteral(".jpg"), dir.path());
    form().OKBtnClick();
    EXPECT_TRUE(messages.shown.isEmpty());
    TJPEGImage jpeg;
    jpeg.LoadFromFile(form().FileName);
    const TBitmap &bitmap = jpeg.Bitmap();
    ASSERT_EQ(bitmap.Width(), 80);
    // The corner and the centre come out near white, while the pixel at (15, 15) keeps strong red
    // and little blue.
    EXPECT_TRUE(NearWhite(bitmap.Pixel(0, 0)));
    EXPECT_TRUE(NearWhite(bitmap.Pixel(40, 30))); // the background's colour inside the picture too
    EXPECT_GT(qRed(bitmap.Pixel(15, 15)), 150);   // the red stays
    EXPECT_LT(qBlue(bitmap.Pixel(15, 15)), 80);
    // The container's bitmap is released once the file is written.
    EXPECT_EQ(container->Bitmap, nullptr);

    // A file with content is never replaced; a container of no size writes nothing.
    const QString kept = dir.filePath("kept.jpg");
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    form().FileName = kept;
    form().OKBtnClick();
    EXPECT_EQ(messages.shown.size(), 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "mine");
    // A container of zero width and height makes no bitmap and reports false.
    container->setFixedSize(0, 0);
    EXPECT_FALSE(container->MakeBitmap(true));
    EXPECT_EQ(container->Bitmap, nullptr);
}

TEST_F(ClipArtGuiTest, EveryClipShowsItsThumbnailAndNameWhereItIsClicked)
{
    StartClipArt({fixture, {}});
    form().show();
    form().Search(QString());
    QListWidget *list = form().ListClips;
    ASSERT_EQ(list->count(), 4);
    // The icons fill in while events run, so events are processed up to 100 times until the last
    // item has its icon.
    for (int n = 0; n < 100 && list->item(list->count() - 1)->icon().isNull(); ++n)
        QCoreApplication::processEvents();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        SCOPED_TRACE(item->text().toStdString());
        ASSERT_FALSE(item->icon().isNull());
        // Each item's box must hold the whole icon plus one text line, and a hit test at its
        // centre must return that same item.
        const QRect shown = list->visualItemRect(item);
        EXPECT_GE(shown.width(), list->iconSize().width());
        EXPECT_GE(shown.height(), list->iconSize().height() + list->fontMetrics().height());
        EXPECT_EQ(list->itemAt(shown.center()), item);
    }
}

TEST_F(ClipArtGuiTest, OkWithoutAClipWritesNothingAndTheLibraryIsFoundInTheDataFolders)
{
    StartClipArt({fixture, {}});
    form().FileName = dir.filePath("none.jpg");
    // OK with an empty art object and no clip shows a message and writes nothing.
    form().OleContainerClipArt->CreateArtObject();
    form().OKBtnClick();
    // A clip that cannot be read leaves no choice either.
    QFile bad(dir.filePath("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    form().ChooseClip(bad.fileName());
    form().OKBtnClick();
    EXPECT_FALSE(QFile::exists(form().FileName));
    // Three messages appear in all, and the last one asks for a clip; no file was written.
    ASSERT_EQ(messages.shown.size(), 3);
    EXPECT_EQ(messages.shown[2].message, "Choose a clip first, or press Cancel.");

    ASSERT_TRUE(QDir().mkpath(dir.filePath("share/openclipart")));
    // The first folder in the list is missing, so the search must go on to the second, where
    // openclipart exists. The variable is unset afterwards so later code sees the default again.
    qputenv("XDG_DATA_DIRS", (dir.filePath("nowhere") + ":" + dir.filePath("share")).toUtf8());
    EXPECT_EQ(DefaultClipArtLibraryFolder(), dir.filePath("share/openclipart"));
    qunsetenv("XDG_DATA_DIRS");
}

TEST_F(ClipArtGuiTest, AClipIsDrawnFromItsOwnBytesOnly)
{
    // A red picture and a pipe that an SVG names, directly or through an embedded SVG.
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("red.png")));
    // Opening a FIFO to read it blocks until some writer opens it, so any reader of these pipes
    // would hang or be noticed.
    const QString pipes[] = {dir.filePath("pipe.png"), dir.filePath("pipe.svg")};
    for (const QString &pipe : pipes)
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The inner SVG is embedded as a data URI and itself links to red.png by file path.
    const QByteArray inner =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "width='20' height='20'><image width='20' height='20' xlink:href='"
        + QFile::encodeName(dir.filePath("red.png")) + "'/></svg>";
    QFile svg(dir.filePath("links.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    // A blue 60×20 rectangle carries three linked images, one in each 20-pixel slot: red.png by
    // path, the PNG pipe, and the embedded SVG.
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='60' "
              "height='20'><rect width='60' height='20' fill='#0000ff'/><image width='20' height='20' "
              "xlink:href='"
              + QFile::encodeName(dir.filePath("red.png")) + "'/><image x='20' width='20' height='20' href='"
              + QFile::encodeName(pipes[0]) + "'/><image x='40' width='20' height='20' "
              + "xlink:href='data:image/svg+xml;base64," + inner.toBase64() + "'/></svg>");
    svg.close();

    // Whoever opens a pipe to read it would wait for a writer: be that writer, and note it.
    std::atomic<bool> done{false}, waited{false};
    // O_WRONLY with O_NONBLOCK fails on a FIFO unless a reader has it open. A successful open
    // therefore means that something opened the pipe for reading.
    std::thread writer([&] {
        while (!done) {
            for (const QString &pipe : pipes) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    waited = true;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    TOleContainerClipArt container;
    container.LoadClip(svg.fileName());
    // The bitmap is made from the SVG, loading the SVG pipe throws, and reading the PNG pipe
    // fails, all without any reader opening a pipe.
    ASSERT_TRUE(container.MakeBitmap(false));
    EXPECT_THROW(container.LoadClip(pipes[1]), Exception);
    TClipPicture clip;
    QString error;
    EXPECT_FALSE(ReadClipPicture(pipes[0], 64, clip, error));
    // The writer is stopped and joined before waited is checked, so no late open is missed.
    done = true;
    writer.join();
    EXPECT_FALSE(waited);
    // x = 10, 30 and 50 fall in the three image slots. Blue in every one means that no linked
    // image was drawn over the rectangle.
    for (const int x : {10, 30, 50}) {
        SCOPED_TRACE(x);
        EXPECT_LT(qRed(container.Bitmap->Pixel(x, 10)), 80);
        EXPECT_GT(qBlue(container.Bitmap->Pixel(x, 10)), 150);
    }
}

TEST_F(ClipArtGuiTest, TheEditorTakesTheClipIntoTheClipArtFolderOrSaysTheOrganizerIsMissing)
{
    // A settings file of its own is set up for this test. The inner block destroys the manager and
    // the store before the file is deleted and the global pointer cleared.
    IniFile = new TZambIniFile(dir.filePath("Plikora.INI"));
    {
        ReturnAddressStore addresses;
        TDlgReturnAddresses manager(addresses);
        const QString folder = dir.filePath("ClipArt");
        QDir().mkpath(folder);
        manager.Context = [folder] {
            TReturnEditorContext c;
            c.ClipArtPath = folder;
            return c;
        };
        addresses.LoadReturnAddressList();
        manager.UpdateToolbar();
        // Before the clip-art service starts, the import button stays disabled.
        EXPECT_FALSE(manager.BtnChooseClipArt->isEnabled());

        StartClipArt({fixture, {}});
        manager.UpdateToolbar();
        EXPECT_TRUE(manager.BtnChooseClipArt->isEnabled());
        // Cancelled: the name taken for the clip is given back.
        QTimer::singleShot(0, [this] { form().reject(); });
        manager.BtnChooseClipArtClick();
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
        // Choosing a PNG and pressing OK stores a JPEG in the ClipArt folder. The current return
        // address and its edit box then show that path.
        QTimer::singleShot(0, [this] {
            form().ChooseClip(fixture + "/png/star.png");
            form().OKBtnClick();
        });
        manager.BtnChooseClipArtClick();
        const TReturnAddress &current = *addresses.CurrentReturnAddress();
        EXPECT_EQ(QFileInfo(current.GraphicFile()).absolutePath(), folder);
        EXPECT_EQ(current.GraphicType(), gtJPEG);
        EXPECT_EQ(manager.EditGraphicFile->text(), current.GraphicFile());

        // With only an organizer path that does not exist, the button shows exactly one message
        // instead of opening the chooser.
        StartClipArt({{}, dir.filePath("no-organizer")});
        manager.BtnChooseClipArtClick();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].message, "Could not find the clip organizer. Can't import clip art.");
        StopClipArt();
    }
    delete IniFile;
    IniFile = nullptr;
}

} // namespace
