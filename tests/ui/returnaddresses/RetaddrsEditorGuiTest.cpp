/*
 * Drives the return-address manager window through its widgets as a user would: font-size entry
 * and toolbar state, paste and file open/save, toolbar layout persistence, and picture loading
 * with its failures. Each test starts in a fresh temporary folder. SetUp registers the JPEG and
 * GIF formats and builds the INI stores, the address store and the window, and TearDown takes them
 * down in reverse. Tests also call close() and open() part-way through to imitate a restart, so
 * anything checked after that must have come back from the files in that folder. The scripted
 * message and file-dialog services supply the user's answers and record what was asked, and edits
 * counts each currentEdited signal.
 */
#include "ui/returnaddresses/Retaddrs.h"

#include "engine/RetAddr.h"
#include "foundation/ColorBox.h"
#include "foundation/FontComboBox.h"
#include "foundation/QmIniFile.h"
#include "gif/GIFImage.h"
#include "platform/JpegImage.h"
#include "platform/RichEdit.h"
#include "support/ScriptedFileDialogService.h"
#include "support/ScriptedMessageService.h"
#include "ui/ManagerTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

const QString data = QStringLiteral(PLIKORA_TEST_DATA);

class RetaddrsEditorGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ManagerTestApp();
        ASSERT_TRUE(dir.isValid());
        // The formats are registered before open(), which loads the stored list and shows the
        // window.
        RegisterJPEGFormat();
        RegisterGIFFormat();
        open();
    }
    void TearDown() override
    {
        // The window and store go before the formats they used are unregistered.
        close();
        UnregisterGIFFormat();
        UnregisterJPEGFormat();
    }

    // The stores and the window, as a start of the program makes them.
    void open()
    {
        // The shared store pointers are set to files in the temporary folder, so no test reads
        // another's settings.
        IniFile = new TZambIniFile(dir.filePath(QStringLiteral("Plikora.INI")));
        RegIni = new TZambRegistryIniFile(QStringLiteral("Plikora"), dir.path());
        addresses = std::make_unique<ReturnAddressStore>();
        // Each currentEdited signal adds one to edits; tests compare it before and after an action
        // to tell whether the main window would hear of the change.
        QObject::connect(addresses.get(), &ReturnAddressStore::currentEdited, [this] { ++edits; });
        manager = new TDlgReturnAddresses(*addresses);
        // The lambda returns a copy of the fixture's context at each call, so a test can change a
        // context field just before the action that reads it.
        manager->Context = [this] { return context; };
        // Loading comes after the manager exists, so the window receives the load the way it does
        // at program start.
        addresses->LoadReturnAddressList();
        manager->show();
        QApplication::processEvents();
    }
    void close()
    {
        // The window goes before the store it was built over, and the stores go last, so open()
        // can run again over the same folder as a restart.
        delete manager;
        manager = nullptr;
        addresses.reset();
        delete IniFile;
        IniFile = nullptr;
        delete RegIni;
        RegIni = nullptr;
    }
    // Keys as a person types them into the widget, then Enter.
    static void type(QWidget *w, const QString &text, bool enter)
    {
        // Character keys carry only text with key code 0, so each one arrives as typed input;
        // Return, which applies the value, is sent only when enter is true.
        w->setFocus();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
        }
        if (enter) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(w, &press);
        }
    }
    QString chooseSize(const QString &text)
    {
        // The box's text is returned after Enter, so a test sees how the entry was normalised,
        // e.g. "2" comes back as "4".
        QLineEdit *edit = manager->ComboBoxFontSize->lineEdit();
        edit->clear();
        type(edit, text, true);
        // The whole text is selected afterwards, so selectionSize and the toolbar read the
        // attributes of all of it.
        manager->RichEditAddress()->SelectAllText();
        return edit->text();
    }
    double selectionSize() const
    {
        manager->RichEditAddress()->SelectAllText();
        return manager->RichEditAddress()->SelAttributes().Size;
    }
    // Dereferences with no check, so it is only for tests where an entry is current.
    TReturnAddress &current() { return *addresses->CurrentReturnAddress(); }
    // Copies a test-data file into the temporary folder under a new name and returns the copy's
    // path; whether the copy worked is not checked.
    QString copyOf(const QString &name, const QString &as)
    {
        const QString path = dir.filePath(as);
        QFile::copy(data + name, path);
        return path;
    }
    void browse(const QString &path)
    {
        // Queues the one answer the file dialog will give, then presses Browse.
        files.answers = {ScriptedFileDialogService::Choose(path)};
        manager->BtnBrowseClick();
    }

    // Every store file and every file a test writes lives here and is removed with the fixture.
    QTemporaryDir dir;
    ScriptedMessageService messages;
    ScriptedFileDialogService files;
    TReturnEditorContext context;
    std::unique_ptr<ReturnAddressStore> addresses;
    TDlgReturnAddresses *manager = nullptr;
    // Number of currentEdited signals since open().
    int edits = 0;
};

TEST_F(RetaddrsEditorGuiTest, FontSizesAreTakenWholeAndClampedAndMixedFormatsShowEmpty)
{
    RichEdit *editor = manager->RichEditAddress();
    editor->SelectAllText();
    // Every size check starts from a known 10-point selection.
    editor->SetSelSize(10);
    // 2 is below the allowed range and becomes 4; 100 is above it and becomes 72; the text takes
    // the clamped size each time.
    EXPECT_EQ(chooseSize("2"), "4");
    EXPECT_EQ(selectionSize(), 4);
    EXPECT_EQ(chooseSize("100"), "72");
    EXPECT_EQ(selectionSize(), 72);
    // Letters, zero and a number with trailing letters are dropped silently: the size stays 72 and
    // no message is shown.
    for (const QString bad : {"abc", "0", "12a"}) {
        chooseSize(bad);
        EXPECT_EQ(selectionSize(), 72) << bad.toStdString();
    }
    EXPECT_TRUE(messages.shown.isEmpty());
    // Typing is not applying: "1" on the way to "12" never reaches the text.
    editor->SelectAllText();
    type(manager->ComboBoxFontSize->lineEdit(), "1", false);
    EXPECT_EQ(selectionSize(), 72);

    // Two fonts, two sizes, two colours: the boxes say nothing.
    editor->SetSelStart(0);
    // Only the first four characters get the other face, size and colour, so the full selection is
    // mixed in all three.
    editor->SetSelLength(4);
    editor->SetSelFontName(QStringLiteral("DejaVu Serif"));
    editor->SetSelSize(20);
    editor->SetSelColor(Qt::red);
    editor->SelectAllText();
    manager->UpdateToolbar();
    EXPECT_EQ(manager->FontComboBox->FontName(), "");
    EXPECT_EQ(manager->ComboBoxFontSize->currentText(), "");
    // clDefault in the colour box means no single colour.
    EXPECT_EQ(manager->ColorBoxFont->Selected(), clDefault);
    // A face that is not installed shows as the one that stands in for it, not as nothing.
    editor->SetSelFontName(QStringLiteral("Arial"));
    manager->UpdateToolbar();
    EXPECT_EQ(manager->FontComboBox->FontName(), QFontInfo(QFont(QStringLiteral("Arial"))).family());
    // Bold from the toolbar reaches the entry and the main window.
    const int before = edits;
    // edits is compared with its earlier value, so the action must have raised currentEdited.
    manager->ActionFormatBold->trigger();
    EXPECT_TRUE(editor->SelAttributes().HasStyle(RichStyle::Bold));
    // In the raw regular expression below, \\b matches a backslash and "b", and the lookahead
    // rejects a following lowercase letter or 0, so neither \blue nor \b0 counts.
    EXPECT_GT(edits, before);
    // Bold switched on, not the "\\blue" of the colour table.
    EXPECT_TRUE(current().Lines().join(QString()).contains(QRegularExpression(R"(\\b(?![a-z0]))")));
}

TEST_F(RetaddrsEditorGuiTest, PasteOpenAndSaveOfText)
{
    RichEdit *editor = manager->RichEditAddress();
    // With ConvertTabsToCrlf set, each tab in the pasted text becomes a line break, giving three
    // lines from one clipboard line.
    context.ConvertTabsToCrlf = true;
    editor->SelectAllText();
    QApplication::clipboard()->setText("Ann Lee\t1 Elm St\tSpringfield");
    manager->ActionEditPasteExecute();
    EXPECT_EQ(editor->Lines(), (QStringList{"Ann Lee", "1 Elm St", "Springfield"}));

    // ".ENV" in the name still writes rich text; opening it brings the text back.
    context.DocumentFileName = dir.filePath("letters/old.env");
    // The save dialog is expected to open in the folder of the document file set just above, here
    // "letters".
    files.answers = {ScriptedFileDialogService::Choose(dir.filePath("home.ENV"))};
    manager->ActionFileSaveExecute();
    EXPECT_EQ(files.requests.last().InitialDir, dir.filePath("letters"));
    QFile saved(dir.filePath("home.ENV"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("{\\rtf"));
    // Clearing must reach the stored entry; this is checked before reopening, so the text seen
    // afterwards can only come from the file.
    manager->ActionEditClear->trigger();
    EXPECT_TRUE(current().Lines().join(QString()).indexOf("Ann") < 0);
    files.answers = {ScriptedFileDialogService::Choose(dir.filePath("home.ENV"))};
    manager->ActionFileOpenExecute();
    EXPECT_EQ(files.requests.last().Title, "Open Plikora File");
    EXPECT_EQ(editor->Lines(), (QStringList{"Ann Lee", "1 Elm St", "Springfield"}));
    EXPECT_TRUE(current().Lines().join(QString()).contains("Springfield"));

    // Paragraph formats cleared from an opened file are part of the load, not an edit.
    QFile centred(dir.filePath("centred.rtf"));
    ASSERT_TRUE(centred.open(QIODevice::WriteOnly));
    // The file centres and indents its paragraphs, so the load has formats to clear.
    centred.write("{\\rtf1\\ansi\\qc\\li720 Ann Lee\\par 1 Elm St\\par}");
    centred.close();
    files.answers = {ScriptedFileDialogService::Choose(centred.fileName())};
    manager->ActionFileOpenExecute();
    EXPECT_EQ(editor->Lines(), (QStringList{"Ann Lee", "1 Elm St"}));
    EXPECT_FALSE(editor->CanUndo());

    // A name without an extension is saved as rich text by name too.
    files.answers = {ScriptedFileDialogService::Choose(dir.filePath("home"))};
    manager->ActionFileSaveExecute();
    // The dialog offers RTF as its default extension, and the file written is home.rtf, in lower
    // case.
    EXPECT_EQ(files.requests.last().DefaultExt, "RTF");
    EXPECT_TRUE(QFile::exists(dir.filePath("home.rtf")));
}

TEST_F(RetaddrsEditorGuiTest, ToolbarLayoutAndButtonsSurviveAReopenAndARestart)
{
    QMainWindow *bar = manager->ControlBar;
    // Removing the format toolbar and adding it after a break puts it on a second row below the
    // file toolbar, which the ASSERT confirms before anything is stored.
    bar->removeToolBar(manager->ToolBarFormat);
    bar->addToolBarBreak();
    bar->addToolBar(manager->ToolBarFormat);
    manager->ToolBarFormat->show();
    // Cut is hidden to check that a single button's visibility persists along with the rows.
    manager->ActionEditCut->setVisible(false);
    QApplication::processEvents();
    ASSERT_GT(manager->ToolBarFormat->y(), manager->ToolBarFile->y());
    // Accepting and showing again is a reopen within one run; the close() and open() below are a
    // restart, which only the files in the temporary folder carry over.
    manager->accept();
    manager->show();
    QApplication::processEvents();
    EXPECT_GT(manager->ToolBarFormat->y(), manager->ToolBarFile->y());

    close();
    open();
    EXPECT_GT(manager->ToolBarFormat->y(), manager->ToolBarFile->y());
    // The edit toolbar stays on the file toolbar's row, so only the moved toolbar changed rows.
    EXPECT_EQ(manager->ToolBarEdit->y(), manager->ToolBarFile->y());
    EXPECT_FALSE(manager->ActionEditCut->isVisible());
    EXPECT_TRUE(manager->ActionEditPaste->isVisible());
    // The open button keeps its object name after the restart.
    EXPECT_NE(manager->ToolBarFile->findChild<QWidget *>("ToolButtonFileOpen"), nullptr);

    // Defaults: one row again; the hidden button stays hidden.
    manager->LoadToolbarLayout();
    // ArrangeToolbars runs twice; the second run must still leave a single row.
    manager->ArrangeToolbars();
    manager->ArrangeToolbars();
    QApplication::processEvents();
    EXPECT_EQ(manager->ToolBarFormat->y(), manager->ToolBarFile->y());
    EXPECT_FALSE(manager->ActionEditCut->isVisible());
}

TEST_F(RetaddrsEditorGuiTest, PicturesByBrowseDropAndTheirFailures)
{
    // The bitmap, JPEG and GIF samples each set their own graphic type.
    browse(data + "/graphics/rgb24.bmp");
    EXPECT_EQ(files.requests.last().Title, "Select Return Address Graphic");
    EXPECT_EQ(current().GraphicType(), gtBitmap);
    EXPECT_TRUE(manager->ImageReturnAddress->isVisibleTo(manager));
    EXPECT_TRUE(manager->EditGraphicWidth->isEnabled());
    // A bitmap is sized in inches and its width can be edited, unlike the icon further down.
    EXPECT_EQ(manager->LabelUnits->text(), "(inches)");
    browse(data + "/jpeg/colour.jpg");
    EXPECT_EQ(current().GraphicType(), gtJPEG);
    browse(data + "/gif-test-suite/gifs/animated_loop.gif");
    EXPECT_EQ(current().GraphicType(), gtGIF);

    // The printed size, typed and applied on Enter.
    // A picture wider than the window shows what fits: neither the window nor what
    // it needs grows with it.
    manager->EditGraphicWidth->clear();
    type(manager->EditGraphicWidth, "0.5", true);
    QApplication::processEvents();
    // The window size and the group box's minimum width with a half-inch picture are the reference
    // for the four-inch one.
    const QSize windowSize = manager->size();
    const int needed = manager->GroupBoxGraphic->minimumSizeHint().width();
    manager->EditGraphicWidth->clear();
    type(manager->EditGraphicWidth, "4", true);
    QApplication::processEvents();
    EXPECT_EQ(manager->size(), windowSize);
    EXPECT_EQ(manager->GroupBoxGraphic->minimumSizeHint().width(), needed);
    manager->EditGraphicWidth->clear();
    type(manager->EditGraphicWidth, "1", true);
    // GraphicWidth is kept in hundredths of an inch: 1 gives 100 and 1,5 gives 150.
    EXPECT_EQ(current().GraphicWidth(), 100);
    EXPECT_TRUE(manager->isVisible());
    // A German user's decimal comma is read; what is no length is refused by name.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    manager->EditGraphicWidth->clear();
    type(manager->EditGraphicWidth, "1,5", true);
    EXPECT_EQ(current().GraphicWidth(), 150);
    // The field is rewritten with two decimals in the current locale, so "1,5" shows as "1,50".
    EXPECT_EQ(manager->EditGraphicWidth->text(), "1,50");
    manager->EditGraphicWidth->clear();
    type(manager->EditGraphicWidth, "1.2,5", true);
    QApplication::processEvents();
    // The C locale is restored before the checks, so an ASSERT that ends the test cannot leave
    // German in force for later tests.
    QLocale::setDefault(QLocale::c());
    // A refused width leaves the stored 150 unchanged.
    EXPECT_EQ(current().GraphicWidth(), 150);
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_TRUE(messages.shown.last().message.startsWith("Width: \"1.2,5\" is not a length."))
        << messages.shown.last().message.toStdString();

    // Three files dropped: said, and the first (an icon, sized in pixels) taken.
    const int before = edits;
    // Only the first path, the icon, is loaded; the message gives the count and carries help
    // context 20016.
    manager->DropFiles({data + "/graphics/icon.ico", data + "/graphics/pal8.bmp", data + "/jpeg/colour.jpg"});
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.last().message,
              "3 files were selected, but Plikora will only open the first one.");
    EXPECT_EQ(messages.shown.last().helpContext, 20016);
    EXPECT_EQ(current().GraphicType(), gtIcon);
    EXPECT_GT(edits, before);
    // An icon is measured in pixels and cannot be resized, so the width field is disabled and
    // shows its pixel width.
    EXPECT_FALSE(manager->EditGraphicWidth->isEnabled());
    EXPECT_EQ(manager->LabelUnits->text(), "(Pixels)");
    EXPECT_EQ(manager->EditGraphicWidth->text(), QString::number(current().GraphicWidthPixels()));

    // A metafile is refused and the icon stays.
    const QString wmf = dir.filePath("logo.wmf");
    // An empty .wmf file is enough to be refused, with exactly one message.
    QFile(wmf).open(QIODevice::WriteOnly);
    messages.shown.clear();
    browse(wmf);
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(current().GraphicType(), gtIcon);

    // A damaged picture is said and keeps its name, so that mending it brings it back.
    const QString damaged = dir.filePath("logo.jpg");
    QFile bad(damaged);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // These bytes are no JPEG data, so the message must carry both the path and the JPEG reader's
    // error text.
    bad.write("not a picture");
    bad.close();
    messages.shown.clear();
    browse(damaged);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].message.contains(damaged)) << messages.shown[0].message.toStdString();
    EXPECT_TRUE(messages.shown[0].message.contains("Not a JPEG file"))
        << messages.shown[0].message.toStdString();
    // The path is kept while the type falls to gtNone, so Reload can try the same file again
    // later.
    EXPECT_EQ(current().GraphicFile(), damaged);
    EXPECT_EQ(current().GraphicType(), gtNone);
    EXPECT_FALSE(manager->ImageReturnAddress->isVisibleTo(manager));
    // ... and again when the entry is shown after a restart.
    manager->accept();
    close();
    open();
    messages.shown.clear();
    // After the restart the stored entry names the damaged file again, so showing it repeats the
    // one message.
    manager->ShowReturnAddressDetails();
    ASSERT_EQ(messages.shown.size(), 1);
    QFile::remove(damaged);
    // A good JPEG replaces the damaged file under the same name, and Reload then loads it.
    QFile::copy(data + "/jpeg/colour.jpg", damaged);
    manager->BtnReloadClick();
    EXPECT_EQ(current().GraphicType(), gtJPEG);

    // A file that is gone: the name stays, no picture, nothing to size.
    QFile::remove(damaged);
    manager->BtnReloadClick();
    EXPECT_EQ(current().GraphicFile(), damaged);
    EXPECT_EQ(current().GraphicType(), gtNone);
    EXPECT_FALSE(manager->ImageReturnAddress->isVisibleTo(manager));
    EXPECT_FALSE(manager->EditGraphicHeight->isEnabled());
    // Clearing removes the name as well, which a failed load does not.
    manager->BtnClearClick();
    EXPECT_EQ(current().GraphicFile(), "");
}

} // namespace
