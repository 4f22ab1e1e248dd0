/*
 * GUI tests that drive the main window through the same units, stores and dialogs the program
 * starts, each test inside a temporary folder. The fixture's SetUp writes two envelope definitions
 * and two return addresses into that folder's settings, then stops the units so that each Session
 * starts them again from the files. The scripted message and file dialog services record what is
 * shown or requested and hand back queued answers. Printing is either replaced through
 * SetPrintEnvelopesJob or written to a PDF file. Modal dialogs are driven by zero-delay timers
 * queued before the call that blocks on them.
 */
#include "ui/main/MainForm.h"

#include "engine/DefinitionStore.h"
#include "engine/EnvDim.h"
#include "engine/EnvDocument.h"
#include "engine/EnvPrint.h"
#include "engine/PrintAddresses.h"
#include "engine/QmStream.h"
#include "engine/RetAddr.h"
#include "engine/ReturnAddressStore.h"
#include "foundation/FontComboBox.h"
#include "foundation/QmIniFile.h"
#include "foundation/QmPrinter.h"
#include "foundation/Unique.h"
#include "foundation/WindowsDefaultFolders.h"
#include "gif/GIFImage.h"
#include "integrations/WindowOpeners.h"
#include "platform/Exception.h"
#include "platform/FileNames.h"
#include "platform/FontDialogService.h"
#include "platform/PdfSpooler.h"
#include "platform/RichEdit.h"
#include "platform/Spooler.h"
#include "support/MainFormHooks.h"
#include "support/PrintTestSupport.h"
#include "support/RichTextTestApp.h"
#include "support/SaveFaults.h"
#include "support/ScriptedFileDialogService.h"
#include "support/ScriptedMessageService.h"
#include "ui/Artwork.h"
#include "ui/definitions/Envsizes.h"
#include "ui/definitions/EnvsizesPages.h"
#include "ui/main/FindDialog.h"
#include "ui/main/Oldfiles.h"
#include "ui/options/Options.h"
#include "ui/printing/Prntprog.h"
#include "ui/returnaddresses/Retaddrs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextTable>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's units and its three windows, as the program starts and ends them.
class Session
{
public:
    // Starts the units in a fixed order before any store or window exists, then builds the stores,
    // the main window and its two dialogs, and loads the lists last. The command line is handed
    // over before anything calls FormActivate.
    explicit Session(const QString &Folder, const TCommandLine &Line = {},
                     std::unique_ptr<Spooler> Printers = std::make_unique<PdfSpooler>())
    {
        StartWindowsDefaultFolders();
        // Settings live under Folder, so each test reads and writes only its own temporary
        // directory.
        StartQmIniFile(Folder + "/plikora");
        StartUnique();
        // The spooler is moved in. It defaults to the PDF spooler whose printer name the fixture
        // writes into both definitions; one test passes the system spooler instead.
        StartQmPrinter(std::move(Printers));
        StartOldfiles();
        SetApplicationTitle("Plikora");
        definitions = new DefinitionStore;
        returnAddresses = new ReturnAddressStore;
        // Hooks are counted into the hooks member, so tests can check that the import and lookup
        // actions only call out.
        form =
            new TFormStampMain(*definitions, *returnAddresses, CountingHooks(&hooks), ProgramWindowOpeners());
        // Set before any activation, because FormActivate is where the tests see the command line
        // acted on.
        form->SetCommandLine(Line);
        // The pointers are not kept here. Tests and the destructor reach both dialogs through
        // DlgEnvelopeSizes and DlgReturnAddresses.
        new TDlgEnvelopeSizes(*definitions, form);
        new TDlgReturnAddresses(*returnAddresses, form);
        // The loader's result becomes FirstRun. One test keeps the counts untouched because,
        // without entries, the first run's dialog would start.
        form->FirstRun = definitions->LoadEnvelopeList();
        returnAddresses->LoadReturnAddressList();
    }
    // Tears down in the reverse of the constructor. The dialogs go before the form they were
    // parented to, and the stores outlive the form that holds references to them.
    ~Session()
    {
        delete DlgReturnAddresses;
        delete DlgEnvelopeSizes;
        delete form;
        delete returnAddresses;
        delete definitions;
        // The shared print dialog and status form are freed here, before the printer and other
        // units they may use are stopped below.
        FreeEnvelopePrintDialog();
        FreePrintStatusForm();
        // The units stop in the reverse of the order they were started.
        StopOldfiles();
        StopQmPrinter();
        StopUnique();
        StopQmIniFile();
        StopWindowsDefaultFolders();
    }
    // Owned by the Session and deleted in its destructor, like the return address store and the
    // form.
    DefinitionStore *definitions;
    ReturnAddressStore *returnAddresses;
    TFormStampMain *form;
    // Counts of hook calls, filled through CountingHooks in the constructor.
    TMainFormHookCalls hooks;
};

// Each test gets a fresh temporary folder and fresh scripted services that record every message
// box and file dialog.
struct MainFormTest : ::testing::Test
{
    // Starts only the two units that settings need, writes the entries, and stops them again, so
    // nothing stays running when a test builds its Session.
    void SetUp() override
    {
        // Sets up the shared application object the rich-text widgets need before any widget is
        // built.
        EnsureRichTextTestApp();
        ASSERT_TRUE(dir.isValid());
        // Two definitions on the built-in printer and two return addresses.
        QDir().mkpath(dir.path() + "/config/Morvane Software/Plikora");
        StartWindowsDefaultFolders();
        StartQmIniFile(dir.path() + "/plikora");
        {
            // The writes are grouped in one update and take effect with the Commit call at the end
            // of this block.
            TIniUpdate update(*IniFile);
            IniFile->WriteInteger("Envelopes", "Count", 2);
            // Definition 1 is the default, so a fresh Session starts on "#10 Business".
            IniFile->WriteInteger("Envelopes", "Default", 1);
            IniFile->WriteString("Envelopes", "Envelope1", "#10 Business");
            // Both definitions name the PDF spooler's printer, which matches the Session's default
            // spooler.
            IniFile->WriteString("Envelopes", "Envelope1_FullPrinterName", PdfSpooler::PrinterName());
            IniFile->WriteString("Envelopes", "Envelope2", "DL");
            IniFile->WriteString("Envelopes", "Envelope2_FullPrinterName", PdfSpooler::PrinterName());
            IniFile->WriteInteger("ReturnAddresses", "Count", 2);
            IniFile->WriteInteger("ReturnAddresses", "Default", 1);
            IniFile->WriteString("ReturnAddresses", "Description1", "Home");
            // Three lines that later tests expect back unchanged from the read-only return-address
            // box.
            IniFile->WriteStrings("ReturnAddresses", "Address1", {"Ann Home", "1 Elm St", "Town, XX 12345"});
            IniFile->WriteString("ReturnAddresses", "Description2", "Work");
            IniFile->WriteStrings("ReturnAddresses", "Address2", {"Ann Work", "9 Oak Ave", "City, YY 54321"});
            update.Commit();
        }
        // Stopped again because the Session starts these units itself and expects them not to be
        // running.
        StopQmIniFile();
        StopWindowsDefaultFolders();
    }

    // Names a file inside this test's temporary folder.
    QString Path(const QString &name) const { return dir.path() + "/" + name; }

    // Removed with everything in it when the fixture is destroyed.
    QTemporaryDir dir;
    ScriptedMessageService messages;
    ScriptedFileDialogService files;
};

// Collects only the message texts, in the order they were shown, for comparing lists and for
// failure output.
QStringList Messages(const ScriptedMessageService &service)
{
    QStringList texts;
    for (const auto &shown : service.shown)
        texts << shown.message;
    return texts;
}

// ASSERT inside a void helper returns only from the helper, so a failed open ends the write but
// not the calling test.
void WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An unreadable or missing file reads as an empty array rather than failing.
QByteArray ReadFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A save followed by an open must bring back the text, its bold run and both combo choices, with
// no message along the way.
TEST_F(MainFormTest, EnvelopeDocumentsKeepTextAndChoices)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    // Guards the two definitions and two return addresses written by SetUp, which every later
    // index refers to.
    ASSERT_EQ(form.ComboBoxEnvelope->count(), 2);
    ASSERT_EQ(form.ComboBoxReturnAddress->count(), 2);

    RichEdit &dest = *form.RichEditDestination;
    // Accented Latin letters and CJK characters, with CRLF breaks, check that the text survives
    // the file format.
    dest.SetText(QString::fromUtf8("René Dupré\r\n北京市 东城区\r\nParis, FR 75001"));
    dest.SetSelStart(0);
    dest.SetSelLength(4);
    // Bolds the first four characters, "René", which are checked again after reopening.
    dest.SetSelStyle(RichStyle::Bold, true);
    // Without the modified flag the Save action could have nothing to write.
    dest.SetModified(true);
    form.ComboBoxEnvelope->setCurrentIndex(1);
    // The change handler is called directly after each index change, so the stores follow the
    // combo boxes.
    form.ComboBoxEnvelopeChange();
    form.ComboBoxReturnAddress->setCurrentIndex(1);
    form.ComboBoxReturnAddressChange();
    // The return address store now reports the second entry as current.
    EXPECT_EQ(s.returnAddresses->CurrentReturnAddress(), s.returnAddresses->List().Object(1));

    // The answer has no extension; the assertion below expects ".env" to be appended to it.
    files.answers << ScriptedFileDialogService::Choose(Path("dupre"));
    ASSERT_TRUE(form.ActionFileSaveExecute());
    EXPECT_EQ(form.FileName, Path("dupre.env"));
    // The file dialog was offered the first address line as the suggested name.
    EXPECT_EQ(files.requests.at(0).FileName, QString::fromUtf8("René Dupré"));
    EXPECT_EQ(form.windowTitle(), "Plikora - " + Path("dupre.env"));
    // A successful save clears the destination's modified flag.
    EXPECT_FALSE(dest.Modified());
    EXPECT_TRUE(QFile::exists(Path("dupre.env")));

    // Back to a new envelope with the first choices, then open the saved one.
    ASSERT_TRUE(form.NewEnvelope());
    // NewEnvelope empties the destination.
    EXPECT_EQ(dest.TextLength(), 0);
    // Switching back to the first choices ensures that the later open must restore index 1 itself
    // for the checks to pass.
    form.ComboBoxEnvelope->setCurrentIndex(0);
    form.ComboBoxEnvelopeChange();
    form.ComboBoxReturnAddress->setCurrentIndex(0);
    form.ComboBoxReturnAddressChange();
    // The final false does not ask for a read-only open; the file is writable, so ReadOnly is
    // expected to stay false.
    ASSERT_TRUE(form.OpenEnvelopeFile(&form, Path("dupre.env"), false));
    EXPECT_EQ(dest.Lines(), QStringList({QString::fromUtf8("René Dupré"), QString::fromUtf8("北京市 东城区"),
                                         "Paris, FR 75001"}));
    // Selects the second character, which lies inside the bold run saved earlier.
    dest.SetSelStart(1);
    dest.SetSelLength(1);
    EXPECT_TRUE(dest.SelAttributes().HasStyle(RichStyle::Bold));
    EXPECT_EQ(form.ComboBoxEnvelope->currentIndex(), 1);
    EXPECT_EQ(form.ComboBoxReturnAddress->currentIndex(), 1);
    // The definition store follows the restored combo index, not only the widget.
    EXPECT_EQ(s.definitions->CurrentEnvelope(), s.definitions->List().Object(1));
    EXPECT_EQ(s.returnAddresses->CurrentReturnAddress(), s.returnAddresses->List().Object(1));
    EXPECT_FALSE(form.ReadOnly);
    // A freshly loaded document counts as unmodified.
    EXPECT_FALSE(form.IsEnvelopeModified());
    // The opened file heads the recent-files list; the comparison ignores case.
    EXPECT_EQ(OldFileList->Strings(0).compare(Path("dupre.env"), Qt::CaseInsensitive), 0);
    EXPECT_TRUE(messages.shown.isEmpty()) << Messages(messages).join("\n").toStdString();
}

// Opens plain text, files with unexpected blocks, read-only files and damaged files. Each failed
// open must leave the current envelope and its file name as they were.
TEST_F(MainFormTest, DamagedAndForeignFiles)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    RichEdit &dest = *form.RichEditDestination;

    // No signature: the whole file is address text.
    WriteFile(Path("plain.env"), "Jo Smith\r\n[Destination=4]\r\nabcd\r\n");
    // Without a signature even a bracketed line stays part of the address text.
    ASSERT_TRUE(form.OpenEnvelopeFile(&form, Path("plain.env"), false));
    EXPECT_EQ(dest.Lines(), QStringList({"Jo Smith", "[Destination=4]", "abcd"}));

    // An unknown block is skipped with one warning; the blocks around it load.
    {
        // Writes a composite file by hand with unknown blocks around the destination; the
        // upper-case extension is still opened as an envelope file.
        TCompositeStampFileStream out(Path("extra.ENV"), TCompositeFileMode::fmCreate);
        out.WriteFileHeader();
        out.WriteBlock("Colour", QByteArray("[Destination=3]\r\nxyz"));
        out.WriteBlock("Destination", QByteArray("Al Lee\r\n5 Rd"));
        out.WriteBlock("Sound", QByteArray("beep"));
        // Commit finishes the file before it is read below.
        out.Commit();
    }
    ASSERT_TRUE(form.OpenEnvelopeFile(&form, Path("extra.ENV"), false));
    // Only the destination block's text is loaded; the unknown blocks contribute nothing.
    EXPECT_EQ(dest.Lines(), QStringList({"Al Lee", "5 Rd"}));
    ASSERT_EQ(messages.shown.size(), 1);
    // Both unknown blocks together produce a single warning.
    EXPECT_TRUE(messages.shown[0].message.startsWith("Plikora found some unexpected information in file"));
    EXPECT_EQ(messages.shown[0].helpContext, 20017);
    // Cleared so the following checks count only their own messages.
    messages.shown.clear();

    // A text file with the attention marker; a read-only file opens read-only.
    WriteFile(Path("memo.txt"), "@attn@Accounts\r\nBea Bird\r\n7 Lane\r\n");
    // The file is made read-only on disk, while the open call itself does not ask for read-only.
    QFile::setPermissions(Path("memo.txt"), QFile::ReadOwner | QFile::ReadGroup);
    ASSERT_TRUE(form.OpenEnvelopeFile(&form, Path("memo.txt"), false));
    EXPECT_EQ(dest.Lines(), QStringList({"Bea Bird", "7 Lane"}));
    EXPECT_EQ(form.RichEditAttention->Lines(), QStringList({"Accounts"}));
    EXPECT_TRUE(form.HasAttentionLine);
    // The read-only state comes from the file's permissions, and it disables Save and marks the
    // title.
    EXPECT_TRUE(form.ReadOnly);
    EXPECT_FALSE(form.ActionFileSave->isEnabled());
    EXPECT_EQ(form.windowTitle(), "Plikora - " + Path("memo.txt") + " (read-only)");

    // A failed open changes nothing, the file name included.
    EXPECT_FALSE(form.OpenEnvelopeFile(&form, Path("gone.env"), false));
    EXPECT_EQ(Messages(messages), QStringList({"Cannot find file \"" + Path("gone.env") + "\"."}));
    // The file name still belongs to the last good open.
    EXPECT_EQ(form.FileName, Path("memo.txt"));
    EXPECT_EQ(dest.Lines(), QStringList({"Bea Bird", "7 Lane"}));

    // A damaged header: an error, and the envelope stays as it was.
    messages.shown.clear();
    // Appends a header-like line and two bytes to a file that otherwise loads cleanly, so the
    // failure comes from that tail alone.
    WriteFile(Path("bad.env"), ReadFile(Path("extra.ENV")) + "[Attention=999]\r\nab");
    EXPECT_FALSE(form.OpenEnvelopeFile(&form, Path("bad.env"), false));
    // The damaged file yields exactly one error message.
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(form.FileName, Path("memo.txt"));
    EXPECT_EQ(dest.Lines(), QStringList({"Bea Bird", "7 Lane"}));

    // Rich text cut short: the same.
    messages.shown.clear();
    // Rich text whose outer groups are never closed.
    WriteFile(Path("cut.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Ann");
    EXPECT_FALSE(form.OpenEnvelopeFile(&form, Path("cut.rtf"), false));
    EXPECT_EQ(Messages(messages),
              QStringList({"The file \"" + Path("cut.rtf")
                           + "\" is damaged: its rich text ends before it is complete."}));
    EXPECT_EQ(form.FileName, Path("memo.txt"));
    EXPECT_EQ(dest.Lines(), QStringList({"Bea Bird", "7 Lane"}));
    // The wait cursor is removed on failed opens too, so none is left on the application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // the wait cursor goes, also on failures
}

// Opens saved files truncated at chosen points, files that are not regular files, and a file whose
// name is not valid UTF-8.
TEST_F(MainFormTest, CutDocumentsOtherFilesAndRawNames)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    RichEdit &dest = *form.RichEditDestination;
    // Sets both combo boxes and calls their change handlers, as a user's choice would.
    const auto choose = [&form](int envelope, int returnAddress) {
        form.ComboBoxEnvelope->setCurrentIndex(envelope);
        form.ComboBoxEnvelopeChange();
        form.ComboBoxReturnAddress->setCurrentIndex(returnAddress);
        form.ComboBoxReturnAddressChange();
    };

    // A document with the second envelope and return address; then another envelope is current.
    dest.SetText("Al Lee\r\n5 Rd");
    // The saved document records the second envelope and the second return address.
    choose(1, 1);
    files.answers << ScriptedFileDialogService::Choose(Path("whole.env"));
    ASSERT_TRUE(form.ActionFileSaveAsExecute());
    // The complete saved bytes, which the loop below cuts at chosen offsets.
    const QByteArray whole = ReadFile(Path("whole.env"));
    ASSERT_TRUE(form.NewEnvelope());
    dest.SetText("Bo Cy");
    // Different text and choices are now current, so any partial load would show in the checks
    // below.
    choose(0, 0);

    // Cut inside the first line, after the two header lines, inside a header, inside a name.
    for (const qsizetype cut : {qsizetype(12), whole.indexOf("[Destination"), whole.indexOf("[Envelope=") + 4,
                                whole.indexOf("[ReturnAddress=0]\r\n") + 19}) {
        // Names the offset in any failure. The last offset adds 19, the length of
        // "[ReturnAddress=0]" plus its CRLF, so the file ends right after that header.
        SCOPED_TRACE(cut);
        WriteFile(Path("cut.env"), whole.left(cut));
        messages.shown.clear();
        // Each cut must fail as damaged rather than load part of the document.
        EXPECT_FALSE(form.OpenEnvelopeFile(&form, Path("cut.env"), false));
        EXPECT_TRUE(
            Messages(messages).value(0).startsWith("The file \"" + Path("cut.env") + "\" is damaged: "))
            << Messages(messages).join("\n").toStdString();
        // The text, the missing file name and both first choices all survive the failed open.
        EXPECT_EQ(dest.Text(), "Bo Cy");
        EXPECT_TRUE(form.FileName.isEmpty());
        EXPECT_EQ(form.ComboBoxEnvelope->currentIndex(), 0);
        EXPECT_EQ(form.ComboBoxReturnAddress->currentIndex(), 0);
        EXPECT_EQ(s.definitions->CurrentEnvelope(), s.definitions->List().Object(0));
    }

    // Folders, pipes and devices are named for what they are.
    ASSERT_TRUE(QDir().mkdir(Path("folder.env")));
    // A named pipe with a .env name; mode 0600 leaves it to this user.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.env")).constData(), 0600), 0);
    // A .txt symbolic link to a device file.
    ASSERT_TRUE(QFile::link("/dev/null", Path("null.txt")));
    messages.shown.clear();
    for (const char *name : {"folder.env", "pipe.env", "null.txt"})
        EXPECT_FALSE(form.OpenEnvelopeFile(&form, Path(name), false));
    // Each non-regular file gets its own message naming what it is, in the order the names were
    // tried.
    EXPECT_EQ(Messages(messages),
              QStringList({"Cannot open file \"" + Path("folder.env") + "\". It is a folder, not a file.",
                           "Cannot open file \"" + Path("pipe.env") + "\". It is a pipe, not a file.",
                           "Cannot open file \"" + Path("null.txt") + "\". It is a device, not a file."}));

    // A name that is not UTF-8 opens, and saves under the same name.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    // Created through the system call with the raw bytes, so no Qt name conversion touches them;
    // O_EXCL makes the call fail if the name exists.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    // "Cy Dee\r\n" is 6 letters plus CRLF, 8 bytes.
    ASSERT_EQ(::write(fd, "Cy Dee\r\n", 8), 8);
    ::close(fd);
    messages.shown.clear();
    // The raw bytes pass through DecodeFileName, and the save below must reach a file under those
    // same bytes.
    ASSERT_TRUE(form.OpenEnvelopeFile(&form, DecodeFileName(raw), false))
        << Messages(messages).join("\n").toStdString();
    EXPECT_EQ(dest.Lines(), QStringList{"Cy Dee"});
    EXPECT_FALSE(form.ReadOnly);
    dest.SetText("Cy Dee\r\n2 Oak Ave");
    dest.SetModified(true);
    ASSERT_TRUE(form.ActionFileSaveExecute()) << Messages(messages).join("\n").toStdString();
    // The check reads the saved file through a descriptor opened with the raw name, not through a
    // Qt file name.
    QFile saved;
    ASSERT_TRUE(
        saved.open(::open(raw.constData(), O_RDONLY), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_TRUE(saved.readAll().contains("2 Oak Ave"));
}

// A command-line print to a printer of an unreachable print service ends the program by itself,
// with one message.
TEST_F(MainFormTest, APrintServiceThatIsDownIsSaidOnce)
{
    // The document's envelope is on a printer of the print service, which does not answer.
    StartWindowsDefaultFolders();
    StartQmIniFile(dir.path() + "/plikora");
    // Definition 1 now names a printer called "Office", which the PDF spooler does not provide.
    IniFile->WriteString("Envelopes", "Envelope1_FullPrinterName", "Office");
    StopQmIniFile();
    StopWindowsDefaultFolders();
    TEnvelopeDocument doc;
    doc.Destination = QByteArray("Cy Dee\r\n1 Main St");
    doc.Envelope = QStringLiteral("#10 Business");
    // The document names definition "#10 Business", so the print goes to "Office".
    WriteEnvelopeDocument(Path("one.env"), doc);
    // CUPS_SERVER points the system print client at a socket path where nothing listens.
    qputenv("CUPS_SERVER", QFile::encodeName(Path("nobody-listens.sock")));
    {
        // The system spooler replaces the PDF spooler so that the unreachable service is actually
        // used.
        Session s(dir.path(), ParseCommandLine(QStringList{"/p", Path("one.env")}), CreateSystemSpooler());
        // If the print dialog is still up after 5 seconds, it is rejected and the loop exits with
        // 1, failing the check instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            GetEnvelopePrintDialog()->reject();
            QCoreApplication::exit(1);
        });
        watchdog.start(5000);
        s.form->show();
        // A result of 0 means the program quit its event loop itself after the failure.
        EXPECT_EQ(QApplication::exec(), 0);
    }
    // Unset so that later tests use the default print service settings.
    qunsetenv("CUPS_SERVER");
    // One message only, even though more than one step could meet the unreachable service.
    EXPECT_EQ(Messages(messages),
              QStringList({"The print service is not running, so the printer \"Office\" cannot "
                           "be reached. Start the print service, then print again."}));
}

// Closing, discarding and New ask to save only changes worth keeping, and a failed or cancelled
// save keeps the text.
TEST_F(MainFormTest, AskingToSave)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    RichEdit &dest = *form.RichEditDestination;

    // Digits and blanks only: nothing worth asking about.
    dest.SetText("  12345 ");
    dest.SetModified(true);
    // Digits and blanks alone are not worth asking about, even with the modified flag set.
    EXPECT_FALSE(form.IsEnvelopeModified());
    // Any script's letters count.
    dest.SetText(QString::fromUtf8("Κώστας"));
    dest.SetModified(true);
    // Greek letters count as letters, so the question will be asked.
    EXPECT_TRUE(form.IsEnvelopeModified());

    // Yes, then a cancelled Save As: the window stays, with its text.
    messages.answers << mrYes;
    // The close event is sent straight to the form, so its close handling runs without the window
    // being shown.
    QCloseEvent close;
    QCoreApplication::sendEvent(&form, &close);
    // Not accepted: the window stays open.
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(messages.shown.at(0).message, "Save changes to envelope file \"Untitled\"?");
    // One Save As request is made. With no file answer queued, it is the cancelled Save As the
    // test comment describes.
    EXPECT_EQ(files.requests.size(), 1);
    EXPECT_EQ(dest.Text(), QString::fromUtf8("Κώστας"));
    EXPECT_TRUE(form.FileName.isEmpty());

    // Yes and a save that cannot be written: still nothing lost.
    messages.answers << mrYes;
    // A folder that does not exist, so the save cannot be written.
    files.answers << ScriptedFileDialogService::Choose(Path("no/such/folder/x.env"));
    // The discard is refused because the save failed.
    EXPECT_FALSE(form.QueryDiscard());
    EXPECT_TRUE(form.FileName.isEmpty());
    // The envelope still counts as modified after the failed save.
    EXPECT_TRUE(form.IsEnvelopeModified());

    // Cancel keeps it; No lets it go.
    messages.answers << mrCancel;
    // Cancel on the save question refuses the new envelope.
    EXPECT_FALSE(form.NewEnvelope());
    messages.answers << mrNo;
    // No discards the text and the new envelope goes ahead.
    EXPECT_TRUE(form.NewEnvelope());
    EXPECT_EQ(dest.TextLength(), 0);
}

// A selection that spans several addresses preselects the print dialog's Selection range and marks
// just those addresses. An outside request waits until the print request ends.
TEST_F(MainFormTest, PrintRequestPreselectsTheSelection)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    RichEdit &dest = *form.RichEditDestination;
    // Four two-line addresses separated by blank lines.
    dest.SetText("A One\r\n1 St\r\n\r\nB Two\r\n2 St\r\n\r\nC Three\r\n3 St\r\n\r\nD Four\r\n4 St");
    // From inside the second address to inside the third.
    dest.SetSelStart(dest.Text().indexOf("Two"));
    // The length is written with single "\n" breaks, "Two\n2 St\n\nC" being 11 characters, as each
    // break counts one character in the box.
    dest.SetSelLength(QString("Two\n2 St\n\nC").size());

    // What each call to the replaced print job received.
    struct Call
    {
        int copies;
        bool test;
        QList<bool> selected;
        QString title;
    };
    QList<Call> calls;
    // Stands in for the real printing. The second call reports Cancelled so the status line can be
    // checked.
    form.SetPrintEnvelopesJob([&](TAddressPrintList &list, int copies, bool test, TReturnAddress *ret,
                                  TEnvelopeData *env, const QString &title, int, bool) {
        EXPECT_EQ(ret, s.returnAddresses->CurrentReturnAddress());
        EXPECT_EQ(env, s.definitions->CurrentEnvelope());
        // While the job runs, the print request is running and the print action is disabled.
        EXPECT_TRUE(form.PrintRequestRunning());
        EXPECT_FALSE(form.ActionFilePrintEnvelope->isEnabled());
        QList<bool> selected;
        for (int i = 0; i < list.Count(); ++i)
            selected << list.GetAddress(i).Selected;
        calls.append({copies, test, selected, title});
        // Call 1 reports Printed and call 2 reports Cancelled; no third call is expected.
        return calls.size() == 2 ? TPrintOutcome::Cancelled : TPrintOutcome::Printed;
    });

    // A request from outside waits for the print request.
    QStringList order;
    // Runs once the modal print dialog's event loop is going, because the Execute call below
    // blocks until the dialog closes.
    QTimer::singleShot(0, [&] {
        TDlgEnvelopePrint *dialog = GetEnvelopePrintDialog();
        // The dialog opens on range 1 with the selection radio checked, four pages for four
        // addresses, and one copy.
        EXPECT_EQ(dialog->PrintRange, 1);
        EXPECT_EQ(dialog->MaxPage, 4);
        EXPECT_EQ(dialog->EditCopies->text(), "1");
        EXPECT_TRUE(dialog->RadioButtonSelection->isChecked());
        // The outside request is only queued while the print request is running.
        form.RunOutsideRequest([&] { order << "outside"; });
        EXPECT_TRUE(order.isEmpty());
        dialog->EditCopies->setText("2");
        dialog->CheckBoxTest->setChecked(true);
        // Prints with 2 copies as a test print, which ends the dialog and the blocking call.
        dialog->PrintBtnClick();
    });
    form.ActionFilePrintEnvelopeExecute();
    // Recorded after the print call returns, before the queued outside request has had a chance to
    // run.
    order << "print";
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].copies, 2);
    EXPECT_TRUE(calls[0].test);
    // Only the second and third addresses touch the selection.
    EXPECT_EQ(calls[0].selected, QList<bool>({false, true, true, false}));
    EXPECT_EQ(calls[0].title, "Plikora Envelope");
    // The test flag does not stay set after the print.
    EXPECT_FALSE(form.TestEnvelope);
    EXPECT_TRUE(form.ActionFilePrintEnvelope->isEnabled());
    // Lets the deferred outside request run, so the order below is print, then outside.
    QCoreApplication::processEvents();
    EXPECT_EQ(order, QStringList({"print", "outside"}));

    // Print Now: no dialog, one copy, never a test; all addresses without a selection.
    dest.SetSelLength(0);
    // Print Now shows no dialog; with no selection, every address is marked.
    form.ActionFilePrintEnvelopeNowExecute();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].copies, 1);
    EXPECT_FALSE(calls[1].test);
    EXPECT_EQ(calls[1].selected, QList<bool>({true, true, true, true}));
    // The job's Cancelled result is shown on the third status panel.
    EXPECT_EQ(form.StatusPanels[2]->text().trimmed(), "Printing was cancelled.");

    // Cancelled: nothing printed.
    QTimer::singleShot(0, [] { GetEnvelopePrintDialog()->reject(); });
    // The dialog is rejected, so the job is never called.
    form.ActionFilePrintEnvelopeExecute();
    EXPECT_EQ(calls.size(), 2);
    EXPECT_TRUE(form.ActionFilePrintEnvelope->isEnabled());
}

// Real PDF output: three addresses at two copies make six pages. A None range prints nothing, and
// cancelling after the first page keeps that page.
TEST_F(MainFormTest, PrintsOnePagePerAddressAndCopy)
{
    const QString pdf = Path("out.pdf");
    // The PDF output is written to this path, which is read back after the Session has closed.
    qputenv("PLIKORA_PDF_OUTPUT", pdf.toLocal8Bit());
    {
        Session s(dir.path());
        TFormStampMain &form = *s.form;
        ASSERT_TRUE(s.definitions->CurrentEnvelope());
        ASSERT_TRUE(s.returnAddresses->CurrentReturnAddress());
        // Three addresses, so two copies give 3 × 2 = 6 pages.
        form.RichEditDestination->SetText("A One\r\n1 St\r\n\r\nB Two\r\n2 St\r\n\r\nC Three\r\n3 St");
        QTimer::singleShot(0, [] {
            GetEnvelopePrintDialog()->EditCopies->setText("2");
            GetEnvelopePrintDialog()->PrintBtnClick();
        });
        form.ActionFilePrintEnvelopeExecute();

        // "None" prints nothing, and says so.
        QTimer::singleShot(0, [] {
            // The None range selects no address at all.
            GetEnvelopePrintDialog()->RadioButtonNone->click();
            GetEnvelopePrintDialog()->PrintBtnClick();
        });
        form.ActionFilePrintEnvelopeExecute();
        // Nothing is printed, and a message says so.
        EXPECT_EQ(Messages(messages).value(0), "No address is selected, so nothing was printed.");

        // Cancelled after the first page: the page done is in the file.
        qputenv("PLIKORA_PDF_OUTPUT", Path("cancelled.pdf").toLocal8Bit());
        // The print status form that reports progress while pages are printed.
        TFormPrintStatus *progress = GetPrintStatusForm();
        // When the progress value reaches 1, after the first page, Cancel is clicked from inside
        // the running print.
        QObject::connect(progress->ProgressBar, &QProgressBar::valueChanged, progress, [progress](int value) {
            if (value == 1)
                progress->CancelBtn->click();
        });
        QTimer::singleShot(0, [] { GetEnvelopePrintDialog()->PrintBtnClick(); });
        form.ActionFilePrintEnvelopeExecute();
        // The status panel text carries a leading space, which this check keeps.
        EXPECT_EQ(form.StatusPanels[2]->text(), " Printing was cancelled.");
    }
    // Cleared after the Session is gone so that no later print uses the path.
    qunsetenv("PLIKORA_PDF_OUTPUT");
    const PdfFacts facts = PdfInfo(pdf);
    ASSERT_TRUE(facts.ok) << Messages(messages).join("\n").toStdString();
    // Six pages, because the None print wrote nothing and the cancelled print went to its own
    // file.
    EXPECT_EQ(facts.pages, 6);
    EXPECT_EQ(facts.title, "Plikora Envelope");
    // The cancelled print kept the one page finished before Cancel.
    EXPECT_EQ(PdfInfo(Path("cancelled.pdf")).pages, 1);
}

// An action whose work throws: the message is shown, the request ends cleanly,
// and the window goes on.
TEST_F(MainFormTest, AnActionThatThrowsIsShownAndTheProgramGoesOn)
{
    // Shown so that the final check can see the window is still visible.
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    form.show();
    form.RichEditDestination->SetText("A One\r\n1 St");
    int calls = 0;
    form.SetPrintEnvelopesJob([&](TAddressPrintList &, int, bool, TReturnAddress *, TEnvelopeData *,
                                  const QString &, int, bool) -> TPrintOutcome {
        // The first call throws the program's Exception, the second a standard exception, and the
        // third succeeds.
        if (++calls == 1)
            throw Exception("The printer is on fire.");
        if (calls == 2)
            throw std::runtime_error("out of paper");
        return TPrintOutcome::Printed;
    });
    for (int i = 0; i < 3; ++i) {
        // Triggered through the action rather than its Execute method, then events are processed
        // so any deferred work finishes.
        form.ActionFilePrintEnvelopeNow->trigger();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(calls, 3);
    // Both errors are shown, the standard one by its what() text; the third call succeeded and
    // adds nothing.
    EXPECT_EQ(Messages(messages), QStringList({"The printer is on fire.", "out of paper"}));
    // The request has ended after the failures, and the action is enabled again.
    EXPECT_FALSE(form.PrintRequestRunning());
    EXPECT_TRUE(form.ActionFilePrintEnvelopeNow->isEnabled());
    EXPECT_TRUE(form.isVisible());
}

// A command-line print of a missing file reports it, prints nothing and closes the window. A
// second activation does not repeat the work.
TEST_F(MainFormTest, CommandLinePrintOfAMissingFileStillCloses)
{
    Session s(dir.path(), ParseCommandLine(QStringList{"/p", Path("missing.env")}));
    int printed = 0;
    s.form->SetPrintEnvelopesJob(
        [&](TAddressPrintList &, int, bool, TReturnAddress *, TEnvelopeData *, const QString &, int, bool) {
            ++printed;
            return TPrintOutcome::Printed;
        });
    s.form->show();
    // Activation is where the command line is acted on.
    s.form->FormActivate();
    QCoreApplication::processEvents();
    EXPECT_EQ(printed, 0);
    // The window closes even though nothing was printed.
    EXPECT_FALSE(s.form->isVisible());
    EXPECT_EQ(Messages(messages), QStringList({"Cannot find file \"" + Path("missing.env") + "\"."}));
    // Later activations do not act on the command line again.
    s.form->FormActivate();
    // Still one message, so the second activation did nothing with the command line.
    EXPECT_EQ(messages.shown.size(), 1);
}

// A definition whose layout starts off its paper prints nothing. A person hears what
// lies outside and may open the definitions manager, whose Indents page says the same;
// another program and the command line get the message, with no box to wait on.
TEST_F(MainFormTest, ALayoutOffItsPaperPrintsNothingAndSaysWhy)
{
    // Gives definition 1 a destination distance that puts its layout off the paper, before any
    // Session starts.
    StartWindowsDefaultFolders();
    StartQmIniFile(dir.path() + "/plikora");
    {
        TIniUpdate update(*IniFile);
        IniFile->WriteInteger("Envelopes", "Envelope1_DestinationLeft", 2000);
        update.Commit();
    }
    StopQmIniFile();
    StopWindowsDefaultFolders();
    WriteFile(Path("one.txt"), "Cy Dee\r\n1 St\r\n");
    // The refusal text shared by the command line, the automation call, the message box and the
    // definitions manager's Indents page.
    const QString outside =
        "The envelope definition \"#10 Business\" does not fit with address 1 (\"Cy Dee\"): the destination "
        "address lies 12.00 in past the right edge of the envelope.";
    int printed = 0;
    // A print job that counts calls; printed must stay 0 while the layout is refused.
    const auto job = [&](TAddressPrintList &, int, bool, TReturnAddress *, TEnvelopeData *, const QString &,
                         int, bool) {
        ++printed;
        return TPrintOutcome::Printed;
    };
    // Were the print dialog to come up, it would print.
    const auto printIfAsked = [] {
        // Clicks Print only if the print dialog is really up, so a refusal made before the dialog
        // leaves the queued timer harmless.
        QTimer::singleShot(0, [] {
            if (GetEnvelopePrintDialog()->isVisible())
                GetEnvelopePrintDialog()->PrintBtnClick();
        });
    };

    Session s(dir.path(), ParseCommandLine(QStringList{"/p", Path("one.txt")}));
    TFormStampMain &form = *s.form;
    form.SetPrintEnvelopesJob(job);
    // PrintBarCode is set to 2 through the preference store before the command line runs.
    TPreferences noBarCode = form.Prefs();
    noBarCode.PrintBarCode = 2;
    Preferences().Set(noBarCode);
    printIfAsked();
    form.show();
    form.FormActivate();
    QCoreApplication::processEvents();
    // The refused command-line print ends with result 1.
    EXPECT_EQ(form.CommandLineResult(), 1);

    printIfAsked();
    try {
        // An automation caller gets an Exception instead of a message box.
        form.AutomationPrintEnvelope();
        ADD_FAILURE() << "printed";
    } catch (const Exception &refused) {
        EXPECT_EQ(refused.Message().toStdString(), (outside + " Nothing was printed.").toStdString());
    }
    // No message box was shown for the command line or for the automation call.
    EXPECT_TRUE(messages.shown.isEmpty()) << Messages(messages).join("\n").toStdString();

    // A person is offered the manager; its Indents page gives the same reason.
    form.RichEditDestination->SetText("Cy Dee\r\n1 St");
    // The first refusal is answered No. The second is answered Yes, which opens the definitions
    // manager modally.
    messages.answers = {mrNo, mrYes};
    EXPECT_EQ(form.PrintEnvelope(true), TPrintOutcome::NotPrinted);
    QString warning;
    bool hiddenOnceMoved = false;
    // Runs inside the manager's dialog: reads the Indents page warning, edits row 3, column 1 of
    // the indents grid, notes whether the warning hides, then rejects the dialog.
    QTimer::singleShot(0, [&] {
        const QLabel *label = DlgEnvelopeSizes->Pages()->LabelLayoutWarning();
        warning = label->isHidden() ? QString() : label->text();
        DlgEnvelopeSizes->Pages()->StringGridEnvelopeIndents()->item(3, 1)->setText("1.00");
        hiddenOnceMoved = label->isHidden();
        DlgEnvelopeSizes->reject();
    });
    EXPECT_EQ(form.PrintEnvelope(true), TPrintOutcome::NotPrinted);
    // The Indents page ends the same reason with its own closing sentence.
    EXPECT_EQ(warning.toStdString(), (outside + " Nothing can be printed with it.").toStdString());
    EXPECT_TRUE(hiddenOnceMoved);
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_EQ(messages.shown[0].message,
              outside + " Nothing was printed.\n\nOpen the envelope definitions manager to change it?");
    // The box offers only Yes and No.
    EXPECT_EQ(messages.shown[0].buttons, mbYes | mbNo);
    EXPECT_EQ(printed, 0);

    // Where it fits, the print goes on.
    EXPECT_EQ(form.PrintEnvelope(true), TPrintOutcome::Printed);
    // After the manager was used, the third request prints and the job runs once.
    EXPECT_EQ(printed, 1);

    // A line too long for the envelope is refused by its address, on the Indents page too.
    form.RichEditDestination->SetText("Cy Dee\r\n1 St\r\n\r\nJane Doe\r\n" + QString(80, 'W'));
    // Only the messages for the too-long line are counted from here.
    messages.shown.clear();
    // Yes opens the manager again, whose Indents page is read by the timer below.
    messages.answers = {mrYes};
    QTimer::singleShot(0, [&] {
        const QLabel *label = DlgEnvelopeSizes->Pages()->LabelLayoutWarning();
        warning = label->isHidden() ? QString() : label->text();
        DlgEnvelopeSizes->reject();
    });
    EXPECT_EQ(form.PrintEnvelope(true), TPrintOutcome::NotPrinted);
    const QString tooLong =
        "The envelope definition \"#10 Business\" does not fit with address 2 (\"Jane Doe\"): "
        "the destination address runs ";
    ASSERT_EQ(messages.shown.size(), 1);
    // The second address, named by its first line, is refused both in the message box and on the
    // Indents page.
    EXPECT_TRUE(messages.shown[0].message.startsWith(tooLong)) << messages.shown[0].message.toStdString();
    EXPECT_TRUE(warning.startsWith(tooLong)) << warning.toStdString();
    // The job still ran only once, for the earlier print.
    EXPECT_EQ(printed, 1);
}

// More than an envelope holds is refused before any page is laid out: the command line
// ends with 1, a script hears why, and nothing goes to the printer.
TEST_F(MainFormTest, AnAddressOfThousandsOfLinesIsRefusedBeforePrinting)
{
    // 1000 short lines, well past the 200-line limit in the expected message.
    QByteArray lines;
    for (int i = 0; i < 1000; ++i)
        lines += "L\r\n";
    WriteFile(Path("long.txt"), lines);
    int printed = 0;
    Session s(dir.path(), ParseCommandLine(QStringList{"/p", Path("long.txt")}));
    TFormStampMain &form = *s.form;
    form.SetPrintEnvelopesJob(
        [&](TAddressPrintList &, int, bool, TReturnAddress *, TEnvelopeData *, const QString &, int, bool) {
            ++printed;
            return TPrintOutcome::Printed;
        });
    // Clicks Print if the dialog comes up, so a refusal made before it is not hidden by a waiting
    // dialog.
    QTimer::singleShot(0, [] { GetEnvelopePrintDialog()->PrintBtnClick(); });
    form.show();
    form.FormActivate();
    QCoreApplication::processEvents();
    // The command-line print is refused with result 1.
    EXPECT_EQ(form.CommandLineResult(), 1);
    QTimer::singleShot(0, [] { GetEnvelopePrintDialog()->PrintBtnClick(); });
    try {
        form.AutomationPrintEnvelope();
        ADD_FAILURE() << "printed";
    } catch (const Exception &refused) {
        // The line count is formatted for the current locale, as the program formats it.
        EXPECT_EQ(
            refused.Message().toStdString(),
            QString(
                "The destination address has %1 lines; one envelope holds at most 200. Nothing was printed.")
                .arg(QLocale().toString(1000))
                .toStdString());
    }
    // One line of more characters than a page holds, and tables in tables.
    form.RichEditDestination->SetText(QString(30000, 'x'));
    // One line of 30000 characters must also be refused with an Exception.
    QTimer::singleShot(0, [] { GetEnvelopePrintDialog()->PrintBtnClick(); });
    EXPECT_THROW(form.AutomationPrintEnvelope(), Exception);
    form.RichEditDestination->SetText("Cy Dee");
    // Starts at the end of the one-line address, where the nested tables are inserted.
    QTextCursor cursor(form.RichEditDestination->document());
    cursor.movePosition(QTextCursor::End);
    for (int depth = 0; depth < 12; ++depth)
        cursor = cursor.insertTable(1, 1)->cellAt(0, 0).firstCursorPosition();
    cursor.insertText("1 Main St");
    QTimer::singleShot(0, [] { GetEnvelopePrintDialog()->PrintBtnClick(); });
    try {
        form.AutomationPrintEnvelope();
        ADD_FAILURE() << "printed";
    } catch (const Exception &refused) {
        // The refusal names the nesting depth.
        EXPECT_TRUE(refused.Message().contains("tables nested 12 deep")) << refused.Message().toStdString();
    }
    // None of the three refusals reached the print job.
    EXPECT_EQ(printed, 0);
}

// Settings that cannot be saved produce one message, and the command-line print still happens. It
// is tried once with the settings file replaced by a folder and once with file creation failing.
TEST_F(MainFormTest, SettingsThatCannotBeWrittenAreOneMessageAndThePrintGoesOn)
{
    WriteFile(Path("one.txt"), "Cy Dee\r\n1 St\r\n");
    // Registry.ini is a folder; then no file can be made in the settings folder.
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder);
        messages.shown.clear();
        // Declared outside the Session so the fault still covers the saves made while the Session
        // is torn down.
        std::optional<ScopedSaveFault> readOnly;
        QString registry;
        int printed = 0;
        {
            Session s(dir.path(), ParseCommandLine(QStringList{"/p", Path("one.txt")}));
            // The path is taken from the running settings unit so the message can be checked
            // against it.
            registry = RegIni->FileName();
            if (folder) {
                QFile::remove(registry);
                // A folder now stands where the settings file would be written.
                ASSERT_TRUE(QDir().mkpath(registry));
            } else {
                // Creating a file fails with EACCES for as long as this fault exists.
                readOnly.emplace(SaveStep::Create, EACCES);
            }
            s.form->SetPrintEnvelopesJob([&](TAddressPrintList &, int, bool, TReturnAddress *,
                                             TEnvelopeData *, const QString &, int, bool) {
                ++printed;
                return TPrintOutcome::Printed;
            });
            // Clicks Print in the dialog that the command-line print opens.
            QTimer::singleShot(0, [] { GetEnvelopePrintDialog()->PrintBtnClick(); });
            s.form->show();
            s.form->FormActivate();
            QCoreApplication::processEvents();
            // The window closes after the command-line print.
            EXPECT_FALSE(s.form->isVisible());
        }
        // The print went ahead despite the settings trouble.
        EXPECT_EQ(printed, 1);
        // The failed save produces exactly one message.
        ASSERT_EQ(messages.shown.size(), 1) << Messages(messages).join("\n").toStdString();
        EXPECT_TRUE(messages.shown[0].message.contains(
            folder ? "\"" + registry + "\" cannot be saved because it is a folder." : QString("permission")))
            << messages.shown[0].message.toStdString();
        // Removes the folder so the second pass starts without it.
        if (folder)
            QDir(registry).removeRecursively();
    }
}

TEST_F(MainFormTest, CommandLineOpensAFile)
{
    WriteFile(Path("one.txt"), "Cy Dee\r\n");
    {
        Session s(dir.path(), ParseCommandLine(QStringList{"/o", Path("one.txt")}));
        // Activation opens the file named after "/o".
        s.form->FormActivate();
        EXPECT_EQ(s.form->FileName, Path("one.txt"));
        EXPECT_FALSE(s.form->ReadOnly);
    }
    {
        // "/o" alone is a file name.
        Session s(dir.path(), ParseCommandLine(QStringList{"/o"}));
        // With nothing after it, "/o" itself is tried as the file name.
        s.form->FormActivate();
        EXPECT_EQ(Messages(messages), QStringList({"Cannot find file \"/o\"."}));
    }
    {
        // An unknown switch opens nothing.
        Session s(dir.path(), ParseCommandLine(QStringList{"/x", Path("one.txt")}));
        s.form->FormActivate();
        EXPECT_TRUE(s.form->FileName.isEmpty());
    }
}

// Window size and the choices made defaults come back on the next start. The options' own keys are
// not written by closing.
TEST_F(MainFormTest, PlacementAndChoicesSurviveARestart)
{
    {
        Session s(dir.path());
        s.form->show();
        // Only the size is checked after the restart.
        s.form->setGeometry(60, 70, 700, 500);
        s.form->ComboBoxEnvelope->setCurrentIndex(1);
        s.form->ComboBoxEnvelopeChange();
        s.form->ComboBoxReturnAddress->setCurrentIndex(1);
        s.form->ComboBoxReturnAddressChange();
        // The choices made the defaults are what the next start begins with.
        DlgEnvelopeSizes->DefaultBtnClick();
        // Both dialogs make their current choice the default that the next start begins with.
        DlgReturnAddresses->DefaultBtnClick();
        // Closing the window is when placement and defaults are written.
        s.form->close();
    }
    StartWindowsDefaultFolders();
    StartQmIniFile(dir.path() + "/plikora");
    // The fallback 7 coming back means no Measure key was written.
    EXPECT_EQ(RegIni->ReadInteger("Options", "Measure", 7), 7); // nothing written that the options own
    // The window's placement and its options toolbar each wrote a section.
    EXPECT_TRUE(RegIni->SectionExists("MainWindow"));
    EXPECT_TRUE(RegIni->SectionExists("MainWindowOptionsToolbar"));
    StopQmIniFile();
    StopWindowsDefaultFolders();
    {
        Session s(dir.path());
        s.form->show();
        EXPECT_EQ(s.form->size(), QSize(700, 500));
        // The restart begins on the second definition and second return address.
        EXPECT_EQ(s.form->ComboBoxEnvelope->currentIndex(), 1);
        EXPECT_EQ(s.definitions->CurrentEnvelope(), s.definitions->List().Object(1));
        EXPECT_EQ(s.form->ComboBoxReturnAddress->currentIndex(), 1);
        EXPECT_EQ(s.returnAddresses->CurrentReturnAddress(), s.returnAddresses->List().Object(1));
    }
}

// Stored preferences are checked on load, and unused printer-setup sections are dropped while the
// sections in use stay.
TEST_F(MainFormTest, PreferencesAndStalePrinterSetups)
{
    StartWindowsDefaultFolders();
    StartQmIniFile(dir.path() + "/plikora");
    // PrintBarCode 7 and Measure 2 both read back as 0, while StampPrice 36 and ClearAttention
    // false are kept.
    RegIni->WriteInteger("Options", "PrintBarCode", 7);
    RegIni->WriteInteger("Options", "Measure", 2);
    RegIni->WriteInteger("Options", "StampPrice", 36);
    RegIni->WriteBool("Options", "ClearAttention", false);
    // A folder that does not exist.
    RegIni->WriteString("Options", "FavoritesPath", dir.path() + "/nowhere");
    RegIni->WriteString("Options", "DefaultEnvelopePath", dir.path() + "/nowhere");
    // Definition 1 now uses section IniId_5.
    IniFile->WriteInteger("Envelopes", "Envelope1_IniId", 5);
    IniFile->WriteInteger("Envelopes", "Count", 2147483647); // a count of no definitions is not walked
    // IniId_5 is used, IniId_50 only starts with the same text, and IniId_7 is used by no
    // definition.
    IniFile->WriteString("IniId_5", "Count", "0");
    IniFile->WriteString("IniId_50", "Count", "0");
    IniFile->WriteString("IniId_7", "Count", "0");
    StopQmIniFile();
    StopWindowsDefaultFolders();

    Session s(dir.path());
    TFormStampMain &form = *s.form;
    EXPECT_EQ(form.Prefs().PrintBarCode, 0);
    EXPECT_EQ(form.Prefs().Measure, 0);
    EXPECT_EQ(form.Prefs().StampPrice, 36);
    EXPECT_FALSE(form.Prefs().ClearAttention);
    EXPECT_TRUE(form.Prefs().SaveAttention == false && form.Prefs().FacingMark
                && form.Prefs().PrintTriFoldLines);
    // The missing favorites folder is replaced by the default folder, which exists.
    EXPECT_EQ(form.Prefs().FavoritesPath, PreferenceStore::DefaultFavoritesFolder());
    EXPECT_TRUE(QFileInfo(form.Prefs().FavoritesPath).isDir());
    EXPECT_TRUE(QFileInfo(form.Prefs().ClipArtPath).isDir());
    // The missing default envelope path is emptied rather than kept.
    EXPECT_TRUE(form.Prefs().DefaultEnvelopePath.isEmpty());
    // The envelope preferences report the same corrected Measure.
    EXPECT_EQ(EnvelopePreferences().Measure(), 0);
    // Sections of numbers no definition uses go; a name that begins with a used one stays.
    EXPECT_TRUE(IniFile->SectionExists("IniId_5"));
    // A section is matched by its whole number, not by its prefix.
    EXPECT_TRUE(IniFile->SectionExists("IniId_50"));
    // The unused section is removed on load.
    EXPECT_FALSE(IniFile->SectionExists("IniId_7"));
}

// An animated GIF as the return address's picture plays in its place; another
// address without a picture hides it.
TEST_F(MainFormTest, AnimatedReturnPicturePlays)
{
    // Paired with the unregister at the end of the test.
    RegisterGIFFormat();
    {
        Session s(dir.path());
        TFormStampMain &form = *s.form;
        ASSERT_TRUE(s.returnAddresses->CurrentReturnAddress());
        // A refused picture is told on the status line until a good one takes its place.
        WriteFile(Path("broken.gif"), "garbage");
        // A file that is not a GIF is refused with an Exception.
        EXPECT_THROW(s.returnAddresses->CurrentReturnAddress()->SetGraphicFile(Path("broken.gif")),
                     Exception);
        form.ApplyReturnAddress();
        // The refusal is shown on the third status panel after the return address is applied.
        EXPECT_TRUE(form.StatusPanels[2]->text().startsWith(" Cannot read the picture"))
            << form.StatusPanels[2]->text().toStdString();
        // A looping animated GIF from the test data folder.
        s.returnAddresses->CurrentReturnAddress()->SetGraphicFile(
            QStringLiteral(PLIKORA_TEST_DATA "/gif-test-suite/gifs/animated_loop.gif"));
        form.ApplyReturnAddress();
        // A good picture clears the earlier picture message.
        EXPECT_FALSE(form.StatusPanels[2]->text().contains("picture"))
            << form.StatusPanels[2]->text().toStdString();
        ASSERT_FALSE(form.ImageReturnAddress->isHidden());
        // The first frame shown, compared against later frames.
        const QImage first = form.ImageReturnAddress->pixmap().toImage();
        ASSERT_FALSE(first.isNull());
        // The second frame comes after 1.2 s.
        QElapsedTimer timer;
        // Processes events in 50 ms slices for up to 10 seconds, until the shown frame differs
        // from the first.
        timer.start();
        bool changed = false;
        while (!changed && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            changed = form.ImageReturnAddress->pixmap().toImage() != first;
        }
        EXPECT_TRUE(changed);

        form.ComboBoxReturnAddress->setCurrentIndex(1);
        // The second return address has no picture, so the image is hidden.
        form.ComboBoxReturnAddressChange();
        EXPECT_TRUE(form.ImageReturnAddress->isHidden());
    }
    // The window is gone; frames still coming must not reach it.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Undone after the window is gone and the remaining events have run.
    UnregisterGIFFormat();
}

namespace {

// The box takes the focus as a click would give it.
void Enter(QWidget *Box)
{
    // The focus event goes straight to the box's handlers, so no window needs to be shown or
    // active.
    QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(Box, &event);
}

// Keys typed over all a line shows, "\r" for Enter.
void TypeInto(QLineEdit *line, const QString &keys)
{
    // Selects everything first so the typed keys replace the shown text.
    line->selectAll();
    for (const QChar c : keys) {
        // "\r" becomes a Return key press with no text; every other character is sent with its own
        // code and text.
        QKeyEvent press(QEvent::KeyPress, c == '\r' ? int(Qt::Key_Return) : int(c.unicode()), Qt::NoModifier,
                        c == '\r' ? QString() : QString(c));
        QApplication::sendEvent(line, &press);
    }
}

// Answers font dialog requests without a window, and records each request.
class ScriptedFontDialog : public TFontDialogService
{
public:
    // Registers itself for as long as it exists and unregisters on destruction, so each test's
    // fonts stay within that test.
    ScriptedFontDialog() { SetFontDialogService(this); }
    ~ScriptedFontDialog() override { SetFontDialogService(nullptr); }
    TFontDialogAnswer Execute(const TFontDialogRequest &request) override
    {
        requests.append(request);
        // With unchanged set, the request's own font and color come back accepted, as OK pressed
        // without a change.
        return unchanged ? TFontDialogAnswer{true, request.Font, request.Color} : answer;
    }
    // The answer returned when unchanged is false.
    TFontDialogAnswer answer;
    // OK pressed without a change.
    bool unchanged = false;
    // Every request, counted by the tests.
    QList<TFontDialogRequest> requests;
};

} // namespace

// Edit, font size, paste, clear and save commands act on the box that has focus, within what that
// box allows.
TEST_F(MainFormTest, EditingCommandsActOnTheFocusedBox)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    RichEdit &dest = *form.RichEditDestination;
    QClipboard *clipboard = QApplication::clipboard();

    // The return address can be copied, never changed.
    Enter(form.RichEditReturn);
    // The return box counts as box 0 once it takes focus.
    EXPECT_EQ(form.ActiveBox, 0);
    form.RichEditReturn->SelectAllText();
    // Menu states are refreshed before they are checked.
    form.UpdateMenu();
    EXPECT_FALSE(form.ActionEditCut->isEnabled());
    EXPECT_FALSE(form.ActionEditDelete->isEnabled());
    EXPECT_FALSE(form.ActionEditPaste->isEnabled());
    EXPECT_TRUE(form.ActionEditCopy->isEnabled());
    EXPECT_EQ(form.StatusPanels[1]->text(), "Return Address");
    clipboard->setText("pasted");
    // Cut, delete and paste are called directly despite being disabled, and still must not change
    // the return box.
    form.ActionEditCutExecute();
    form.ActionEditDeleteExecute();
    form.ActionEditPasteExecute();
    EXPECT_EQ(form.RichEditReturn->Lines(), QStringList({"Ann Home", "1 Elm St", "Town, XX 12345"}));
    form.ActionEditCopyExecute();
    // Copying from the return box works.
    EXPECT_TRUE(clipboard->text().startsWith("Ann Home"));

    Enter(&dest);
    dest.SetText("Jane Doe\r\nSpringfield, IL 62704");

    // A typed size applies on Enter or on leaving the box, not key by key, up to what rich
    // text holds; one picked from the list applies at once; without a box nothing is typed.
    dest.SelectAllText();
    const int first = dest.SelAttributes().Size;
    QLineEdit *size = form.ComboBoxFontSize->lineEdit();
    // Typing without Enter does not change the size yet.
    TypeInto(size, "14");
    EXPECT_EQ(dest.SelAttributes().Size, first);
    TypeInto(size, "\r");
    EXPECT_EQ(dest.SelAttributes().Size, 14);
    // The size change is one undo step.
    dest.Undo();
    EXPECT_EQ(dest.SelAttributes().Size, first);
    TypeInto(size, "100\r");
    EXPECT_EQ(dest.SelAttributes().Size, 100);
    // "0\r" is typed, and its result is not checked. Then "5000" without Enter is applied by the
    // focus-out below.
    TypeInto(size, "0\r");
    TypeInto(size, "5000");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(size, &out);
    // 5000 comes back as 1638, the limit the test comment calls what rich text holds.
    EXPECT_EQ(dest.SelAttributes().Size, 1638);
    form.ComboBoxFontSize->setCurrentIndex(form.ComboBoxFontSize->findText("20"));
    // Set by hand because setCurrentIndex alone does not emit activated, which is the signal a
    // picked item sends.
    emit form.ComboBoxFontSize->activated(form.ComboBoxFontSize->currentIndex());
    EXPECT_EQ(dest.SelAttributes().Size, 20);
    // With no box focused, the size box is disabled and typing in it does nothing.
    form.RichEditFocusNone();
    EXPECT_FALSE(form.ComboBoxFontSize->isEnabled());
    TypeInto(size, "100\r");
    EXPECT_NE(form.ComboBoxFontSize->currentText(), "100");
    EXPECT_EQ(dest.SelAttributes().Size, 20);

    // Paste as Text leaves only plain text on the clipboard; nothing at all when it holds no text.
    Enter(form.RichEditAttention);
    // The clipboard takes ownership of each QMimeData passed to setMimeData, so none is deleted
    // here.
    auto *rich = new QMimeData;
    rich->setHtml("<b>Attn</b> Sales");
    rich->setText("Attn Sales");
    clipboard->setMimeData(rich);
    form.ActionEditPasteAsTextExecute();
    // Paste as Text leaves only the plain text on the clipboard.
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList({"text/plain"}));
    EXPECT_EQ(form.RichEditAttention->Text(), "Attn Sales");
    EXPECT_FALSE(form.RichEditAttention->SelAttributes().HasStyle(RichStyle::Bold));
    auto *picture = new QMimeData;
    picture->setData("image/png", "not text");
    clipboard->setMimeData(picture);
    form.ActionEditPasteAsTextExecute();
    // With only a picture on the clipboard, Paste as Text leaves the clipboard as it was.
    EXPECT_TRUE(clipboard->mimeData()->hasFormat("image/png"));

    // Clearing a modified destination asks first; Cancel keeps it.
    Enter(&dest);
    dest.SetModified(true);
    // Cancel on the save question.
    messages.answers << mrCancel;
    form.ActionEditClearExecute();
    EXPECT_EQ(Messages(messages), QStringList({"Save changes to envelope file \"Untitled\"?"}));
    // The destination still has its two lines.
    EXPECT_EQ(dest.LineCount(), 2);

    // A read-only envelope can be saved only under a new name.
    dest.SetModified(false);
    WriteFile(Path("jane.txt"), "Jane Doe\n1 Elm St\n");
    // The final true asks for a read-only open, even though the file itself is writable.
    ASSERT_TRUE(form.OpenEnvelopeFile(&form, Path("jane.txt"), true));
    EXPECT_FALSE(form.ActionFileSave->isEnabled());
    EXPECT_TRUE(form.ActionFileSaveAs->isEnabled());

    // The contact import and the ZIP code lookup are the layer above's: the window only calls them.
    messages.shown.clear();
    // The contact import and the lookup only reach the counting hooks and show nothing.
    form.ActionFileImportOutlook->trigger();
    form.ActionEditLookup->trigger();
    EXPECT_EQ(s.hooks.Imports, 1);
    EXPECT_EQ(s.hooks.Lookups, 1);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// Whatever fills a box is not an edit of it: Undo has nothing to take back. The read-only
// return address takes no edit at all.
TEST_F(MainFormTest, ALoadIsNothingToUndo)
{
    // Loads, choices and New must leave no undo history in any box. The read-only return box keeps
    // even an edit made through its document.
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    RichEdit &dest = *form.RichEditDestination;
    const std::pair<const char *, RichEdit *> boxes[] = {
        {"return", form.RichEditReturn}, {"destination", &dest}, {"attention", form.RichEditAttention}};
    // Checks every box, naming the step and the box in any failure.
    const auto expectNothingToUndo = [&](const char *after) {
        for (const auto &[name, box] : boxes)
            EXPECT_FALSE(box->document()->isUndoAvailable()) << after << ": " << name;
    };
    // Edits made by hand, which a load then makes history.
    const auto edit = [&] {
        // Inserts through a cursor on the document, which leaves undo history. The flags are then
        // cleared so the open that follows has no changes to ask about.
        for (RichEdit *box : {&dest, form.RichEditAttention})
            QTextCursor(box->document()).insertText("typed ");
        dest.SetModified(false);
        form.RichEditAttention->SetModified(false);
    };
    // A fresh Session already has nothing to undo.
    expectNothingToUndo("the start");
    form.ComboBoxReturnAddress->setCurrentIndex(1);
    form.ComboBoxReturnAddressChange();
    form.ComboBoxEnvelope->setCurrentIndex(1);
    form.ComboBoxEnvelopeChange();
    expectNothingToUndo("a return address and a definition chosen");

    // A text file whose first line carries the attention marker.
    WriteFile(Path("attn.txt"), "@attn@Sales\nJane Doe\n1 Elm St\n");
    edit();
    ASSERT_TRUE(form.OpenEnvelopeFile(&form, Path("attn.txt"), false));
    EXPECT_EQ(dest.Lines(), QStringList({"Jane Doe", "1 Elm St"}));
    EXPECT_EQ(form.RichEditAttention->Text(), "Sales");
    expectNothingToUndo("a text with a marker line");
    // Undo after the load changes nothing.
    form.ActionEditUndoExecute();
    EXPECT_EQ(dest.Lines(), QStringList({"Jane Doe", "1 Elm St"}));

    WriteFile(Path("rich.rtf"), "{\\rtf1\\ansi Jane\\par Doe\\par}");
    edit();
    // A rich text file opened after fresh edits.
    ASSERT_TRUE(form.OpenEnvelopeFile(&form, Path("rich.rtf"), false));
    expectNothingToUndo("rich text");

    files.answers << ScriptedFileDialogService::Choose(Path("saved.env"));
    // The current envelope is saved so that an envelope file can be opened next.
    ASSERT_TRUE(form.ActionFileSaveAsExecute());
    edit();
    ASSERT_TRUE(form.OpenEnvelopeFile(&form, Path("saved.env"), false));
    expectNothingToUndo("an envelope file");

    edit();
    // New must also clear the history left by the edits.
    ASSERT_TRUE(form.NewEnvelope());
    expectNothingToUndo("a new envelope");

    // An edit the read-only box holds is not undone, nor is anything pasted or deleted there.
    QTextCursor(form.RichEditReturn->document()).insertText("Kept ");
    // The return box's lines, including the "Kept " inserted through its document.
    const QStringList held = form.RichEditReturn->Lines();
    Enter(form.RichEditReturn);
    form.RichEditReturn->SelectAllText();
    QApplication::clipboard()->setText("pasted");
    form.ActionEditUndoExecute();
    form.ActionEditPasteExecute();
    form.ActionEditDeleteExecute();
    // Ctrl+Z and Delete sent as keys to the return box, after undo, paste and delete through the
    // actions.
    for (const auto &[key, modifiers] :
         {std::pair{Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Delete, Qt::NoModifier}}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(form.RichEditReturn, &press);
    }
    // The return box keeps its text and has nothing to undo.
    EXPECT_EQ(form.RichEditReturn->Lines(), held);
    EXPECT_FALSE(form.RichEditReturn->CanUndo());
    EXPECT_TRUE(messages.shown.isEmpty()) << Messages(messages).join("\n").toStdString();
}

TEST_F(MainFormTest, FindSearchesOnAndWrapsAround)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    RichEdit &dest = *form.RichEditDestination;
    // "Jane" appears at the start and "JANE" on the last line, for the case-sensitive search
    // below.
    dest.SetText("Jane Doe\r\nSpringfield, IL 62704\r\nJANE");
    form.ActionEditFindExecute();
    // The Find action creates a find dialog as a child of the form.
    auto *dialog = form.findChild<TFindDialog *>();
    ASSERT_NE(dialog, nullptr);

    // Nothing to look for does nothing.
    EXPECT_FALSE(form.FindDialogFind());
    // Finds the single match and selects it.
    dialog->SetFindText("Spring");
    ASSERT_TRUE(form.FindDialogFind());
    EXPECT_EQ(dest.SelText(), "Spring");
    const int at = dest.SelStart();
    // The only match, already selected: said so, and it stays selected.
    ASSERT_TRUE(form.FindDialogFind());
    EXPECT_EQ(Messages(messages), QStringList({"Text \"Spring\" not found again."}));
    EXPECT_EQ(dest.SelStart(), at);
    EXPECT_EQ(dest.SelText(), "Spring");

    // From the end the search goes round to the start; case counts when asked.
    dialog->SetFindText("Jane");
    // With case counting, the "JANE" at the end is no match.
    dialog->CheckBoxMatchCase->setChecked(true);
    dest.SetSelStart(dest.TextLength());
    messages.shown.clear();
    ASSERT_TRUE(form.FindDialogFind());
    // From the end the search wraps round and finds "Jane" at position 0, with no message.
    EXPECT_EQ(dest.SelStart(), 0);
    EXPECT_TRUE(messages.shown.isEmpty());
    dialog->SetFindText("Shelbyville");
    EXPECT_FALSE(form.FindDialogFind());
    // A text found nowhere gives the plain not-found message.
    EXPECT_EQ(Messages(messages), QStringList({"Text \"Shelbyville\" not found."}));
}

TEST_F(MainFormTest, FontsThroughTheFontDialog)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    RichEdit &dest = *form.RichEditDestination;
    // Answers every font dialog for the rest of this test.
    ScriptedFontDialog fonts;
    dest.SetText("Jane Doe");
    Enter(&dest);
    dest.SelectAllText();

    fonts.answer.Accepted = true;
    fonts.answer.Font = QFont("DejaVu Serif");
    fonts.answer.Font.setPointSize(20);
    fonts.answer.Font.setItalic(true);
    fonts.answer.Color = QColor(0, 0, 255);
    // The current font applies to the selected destination text, including its color.
    form.ActionFormatCurrentFontExecute();
    const TTextAttributes chosen = dest.SelAttributes();
    EXPECT_EQ(chosen.Name, "DejaVu Serif");
    EXPECT_EQ(chosen.Size, 20);
    EXPECT_TRUE(chosen.HasStyle(RichStyle::Italic));
    EXPECT_EQ(chosen.Color, QColor(0, 0, 255));
    // The italic toolbar action follows the selection.
    EXPECT_TRUE(form.ActionFormatItalics->isChecked());

    // The default font is kept for the next start and set on both boxes.
    fonts.answer.Font = QFont("DejaVu Sans");
    fonts.answer.Font.setPointSize(14);
    fonts.answer.Font.setBold(true);
    // The default font is taken from the same answer, which still carries the blue color.
    form.ActionFormatDefaultFontExecute();
    TFontAttributes stored;
    RegIni->ReadFont("EnvelopeFont", stored);
    EXPECT_EQ(stored.Name, "DejaVu Sans");
    EXPECT_EQ(stored.Size, 14);
    EXPECT_TRUE(stored.Bold);
    // The stored value puts the blue 255 in the high byte.
    EXPECT_EQ(stored.Color, 0xFF0000);
    // The default font is also set on the attention box.
    EXPECT_EQ(form.RichEditAttention->DefAttributes().Name, "DejaVu Sans");
    EXPECT_TRUE(form.RichEditAttention->DefAttributes().HasStyle(RichStyle::Bold));

    // Cancel changes nothing.
    fonts.answer.Accepted = false;
    // A declined answer leaves the text alone.
    form.ActionFormatCurrentFontExecute();
    EXPECT_EQ(dest.SelAttributes().Name, "DejaVu Serif");
    // Three requests: the current font, the default font and the declined one.
    EXPECT_EQ(fonts.requests.size(), 3);

    // Nor does OK without a change: a selection of two styles keeps both, and the stored font stays.
    dest.SetSelStart(0);
    dest.SetSelLength(4);
    // Bolds only "Jane", so the whole selection mixes bold and plain.
    dest.SetSelStyle(RichStyle::Bold, true);
    dest.SelectAllText();
    {
        TIniUpdate update(*RegIni);
        // Erased so that any write of the default font would show below.
        RegIni->EraseSection("EnvelopeFont");
        update.Commit();
    }
    fonts.unchanged = true;
    form.ActionFormatCurrentFontExecute();
    form.ActionFormatDefaultFontExecute();
    // The mixed bold state survives an unchanged OK.
    EXPECT_FALSE(dest.SelAttributes().IsConsistent(RichConsistent::Bold));
    // An unchanged default font is not written.
    EXPECT_FALSE(RegIni->SectionExists("EnvelopeFont"));
}

TEST_F(MainFormTest, PastesAreOfferedForWhatTheClipboardHolds)
{
    // Each paste action is enabled only when the clipboard holds text, HTML or rich text.
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    RichEdit &dest = *form.RichEditDestination;
    QClipboard *clipboard = QApplication::clipboard();
    Enter(&dest);
    dest.SetText("Jane Doe");
    // Cleared so a change of the text would be noticed.
    dest.SetModified(false);
    const QList<QAction *> pastes = {form.ActionEditPaste, form.ActionEditPasteAsText,
                                     form.ActionEditPasteAsNew};

    // A picture is nothing the boxes take: no paste is offered, and none clears the envelope.
    auto *picture = new QMimeData;
    // Data in a picture format only.
    picture->setData("image/png", "not text");
    clipboard->setMimeData(picture);
    for (QAction *paste : pastes)
        EXPECT_FALSE(paste->isEnabled()) << paste->text().toStdString();
    // None of the three pastes changes the destination while only a picture is offered.
    form.ActionEditPasteAsNewExecute();
    form.ActionEditPasteExecute();
    form.AutomationPasteAddress();
    EXPECT_EQ(dest.Text(), "Jane Doe");
    // Plain text enables all three.
    clipboard->setText("John Roe");
    for (QAction *paste : pastes)
        EXPECT_TRUE(paste->isEnabled()) << paste->text().toStdString();

    // HTML alone pastes as text too; after a paste the size box shows the text at the caret.
    auto *html = new QMimeData;
    // HTML with no plain text part.
    html->setHtml("<b>Ann</b> Lee");
    clipboard->setMimeData(html);
    for (QAction *paste : pastes)
        EXPECT_TRUE(paste->isEnabled()) << paste->text().toStdString();
    dest.SetSelStart(dest.TextLength());
    form.ActionEditPasteAsTextExecute();
    // Appended at the end without its bold.
    EXPECT_EQ(dest.Text(), "Jane DoeAnn Lee");
    EXPECT_FALSE(dest.SelAttributes().HasStyle(RichStyle::Bold));
    auto *rtf = new QMimeData;
    // \fs counts half-points, so A is at 10 points and B at 14. The caret after B therefore shows
    // 14 in the size box.
    rtf->setData("text/rtf",
                 "{\\rtf1{\\fonttbl{\\f0 DejaVu Serif;}{\\f1 DejaVu Sans;}}\\f0\\fs20 A\\f1\\fs28 B}");
    clipboard->setMimeData(rtf);
    form.ActionEditPasteExecute();
    EXPECT_EQ(dest.Text(), "Jane DoeAnn LeeAB");
    EXPECT_EQ(form.ComboBoxFontSize->currentText(), "14");

    // A clipboard that nobody owns hands over no data at all.
    struct Box : RichEdit
    {
        using RichEdit::canInsertFromMimeData;
        using RichEdit::insertFromMimeData;
    } box;
    // A null mime data is neither accepted nor inserted, and does not crash.
    EXPECT_FALSE(box.canInsertFromMimeData(nullptr));
    box.insertFromMimeData(nullptr);
    EXPECT_EQ(box.TextLength(), 0);
}

TEST_F(MainFormTest, FindAndTheFormatControlsFollowTheText)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    RichEdit &dest = *form.RichEditDestination;
    // Activation runs before any check, as at a normal start.
    form.FormActivate();
    Enter(&dest);
    // Find is disabled while the destination is empty.
    EXPECT_FALSE(form.ActionEditFind->isEnabled());
    // Find is for more than one line.
    for (const char *text : {"Jane Doe", "Jane Doe\r\n"}) {
        dest.SetText(text);
        // One line, with or without a trailing break, keeps Find disabled.
        EXPECT_FALSE(form.ActionEditFind->isEnabled()) << text;
    }
    dest.SetText("Jane Doe\r\n1 Elm St");
    EXPECT_TRUE(form.ActionEditFind->isEnabled());

    // The caret in bold text, then the window activated again: the font box keeps its face.
    dest.SetSelStart(0);
    dest.SetSelLength(4);
    dest.SetSelStyle(RichStyle::Bold, true);
    // The caret is placed inside the bold run.
    dest.SetSelStart(2);
    EXPECT_TRUE(form.ActionFormatBold->isChecked());
    const QString face = form.FontComboBox->FontName();
    EXPECT_FALSE(face.isEmpty());
    form.FormActivate();
    // Activating again does not reset the font box.
    EXPECT_EQ(form.FontComboBox->FontName(), face);

    // A plain file loaded, and New: plain, in the same face.
    WriteFile(Path("plain.txt"), "John Roe\n");
    // A plain file loads with bold off and in the same face.
    ASSERT_TRUE(form.OpenEnvelopeFile(&form, Path("plain.txt"), false));
    EXPECT_FALSE(form.ActionFormatBold->isChecked());
    EXPECT_EQ(form.FontComboBox->FontName(), face);
    dest.SetText("Jane Doe");
    dest.SetSelStart(0);
    dest.SetSelLength(4);
    dest.SetSelStyle(RichStyle::Bold, true);
    dest.SetModified(false);
    // New resets bold but keeps the face.
    ASSERT_TRUE(form.NewEnvelope());
    EXPECT_FALSE(form.ActionFormatBold->isChecked());
    EXPECT_EQ(form.FontComboBox->FontName(), face);
}

TEST_F(MainFormTest, SaveAsTakesTheChosenFiltersExtension)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    form.RichEditDestination->SetText("Jane Doe");
    // Filter index 1 is chosen with no extension in the name, and the file is expected as RTF.
    files.answers << TFileDialogAnswer{true, Path("two"), false, 1};
    ASSERT_TRUE(form.ActionFileSaveAsExecute());
    EXPECT_EQ(form.FileName, Path("two.rtf"));
    // The file starts as rich text.
    EXPECT_TRUE(ReadFile(Path("two.rtf")).startsWith("{\\rtf"));
    // No envelope file was written alongside it.
    EXPECT_FALSE(QFile::exists(Path("two.env")));
}

// Every number the two settings files hold, at either extreme: the program starts,
// shows the envelope and its options, and prints, with no overflow on the way.
TEST_F(MainFormTest, ExtremeStoredNumbersLoadShowAndPrint)
{
    // The PDF written by each print below.
    const QString pdf = Path("out.pdf");
    qputenv("PLIKORA_PDF_OUTPUT", pdf.toLocal8Bit());
    {
        // A first run stores the definitions' setups; these keys it writes only when asked.
        Session s(dir.path());
        // Writes these keys so that the walk below finds them and sets them to the extremes.
        for (const char *key : {"PrintBarCode", "Measure", "StampPrice", "EnvelopeColor"})
            RegIni->WriteInteger("Options", key, 0);
        for (const char *key : {"FontHeight", "FontSize", "FontColor"})
            RegIni->WriteInteger("EnvelopeFont", key, 10);
        IniFile->WriteInteger("ReturnAddresses", "Address1GraphicWidth", 100);
        IniFile->WriteInteger("ReturnAddresses", "Address1GraphicHeight", 100);
    }
    QStringList settings;
    // The same walk and checks run once with every number at INT_MIN and once at INT_MAX.
    for (const int extreme : {INT_MIN, INT_MAX}) {
        SCOPED_TRACE(extreme);
        StartWindowsDefaultFolders();
        StartQmIniFile(dir.path() + "/plikora");
        int changed = 0;
        // Both settings files are walked, and every key whose value parses as an integer is
        // overwritten.
        for (TIniFile *store : {static_cast<TIniFile *>(IniFile), static_cast<TIniFile *>(RegIni)}) {
            TIniUpdate update(*store);
            QStringList sections;
            store->ReadSections(sections);
            for (const QString &section : std::as_const(sections)) {
                QStringList keys;
                store->ReadSection(section, keys);
                for (const QString &key : std::as_const(keys)) {
                    bool number = false;
                    store->ReadString(section, key, QString()).toInt(&number);
                    // Without entries the first run's dialog would start; counts have tests of their own.
                    if (number
                        && !(key == "Count" && (section == "Envelopes" || section == "ReturnAddresses"))) {
                        store->WriteInteger(section, key, extreme);
                        ++changed;
                    }
                }
            }
            // The changes are written before the units stop and the Session reads them.
            update.Commit();
        }
        // More than 60 numbers were changed, so the walk reached most settings.
        EXPECT_GT(changed, 60);
        // The settings files outlive the test: the next test starts without them.
        settings = {IniFile->FileName(), RegIni->FileName()};
        // Stopped before the Session starts them again with the extreme values.
        StopQmIniFile();
        StopWindowsDefaultFolders();
        {
            Session s(dir.path());
            TFormStampMain &form = *s.form;
            ASSERT_TRUE(s.definitions->CurrentEnvelope());
            form.show();
            // Renders the window once with the extreme values.
            form.grab();
            // The options dialog is opened with the extremes and cancelled.
            QTimer::singleShot(0, [] { GetOptionsDialog()->ButtonCancel->click(); });
            form.ActionFormatOptionsExecute();
            ScriptedFontDialog fonts;
            // The scripted dialog's default answer is used for the default font.
            form.ActionFormatDefaultFontExecute();
            form.RichEditDestination->SetText("A One\r\n1 Main St\r\nSpringfield IL 62704-1234");
            // Such a layout lies off the paper and is refused; with a layout of its own
            // every other extreme prints.
            messages.shown.clear();
            // The extreme layout is refused as lying past an edge of the envelope.
            form.ActionFilePrintEnvelopeExecute();
            EXPECT_TRUE(Messages(messages).value(0).contains("past the"))
                << Messages(messages).join("\n").toStdString();
            // A reset layout lets the print go ahead.
            s.definitions->CurrentEnvelope()->ResetLayout();
            // Three bar code placements are printed in turn.
            for (int placement : {0, 1, 3}) {
                SCOPED_TRACE(placement);
                TPreferences preferences = form.Prefs();
                preferences.PrintBarCode = placement;
                Preferences().Set(preferences);
                // Removed so each count reads only this print's output.
                QFile::remove(pdf);
                QTimer::singleShot(0, [] { GetEnvelopePrintDialog()->PrintBtnClick(); });
                messages.shown.clear();
                form.ActionFilePrintEnvelopeExecute();
                // The largest font makes an address no envelope holds: refused, not cut.
                if (extreme == INT_MAX)
                    EXPECT_TRUE(Messages(messages).value(0).contains("does not fit with address 1"))
                        << Messages(messages).join("\n").toStdString();
                else
                    EXPECT_EQ(PdfInfo(pdf).pages, 1) << Messages(messages).join("\n").toStdString();
            }
        }
    }
    // The output path is cleared, then the settings files are removed.
    qunsetenv("PLIKORA_PDF_OUTPUT");
    for (const QString &file : std::as_const(settings))
        QFile::remove(file);
}

TEST_F(MainFormTest, TheEnvelopeAndItsPreviewFollowADarkPalette)
{
    Session s(dir.path());
    TFormStampMain &form = *s.form;
    form.RichEditDestination->SetText("Jane Doe\n100 Main St\nSpringfield, IL 62704-1234");
    // Kept to restore the light palette at the end.
    const QPalette light = QApplication::palette();
    // A dark palette built from one color, with light button text.
    QPalette dark(QColor(49, 54, 59));
    dark.setColor(QPalette::ButtonText, QColor(239, 240, 241));
    QApplication::setPalette(dark);
    // Lets the palette change reach the widgets.
    QCoreApplication::processEvents();

    // The envelope is in the buttons' colour, as the options have it; the facing mark stands out on it.
    const QColor envelope = form.PanelEnvelope->palette().color(QPalette::Window);
    // The envelope panel takes the dark palette's base color.
    EXPECT_EQ(envelope, QColor(49, 54, 59));
    const QImage mark = form.ImageFacingMark->pixmap().toImage();
    int inked = 0;
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            inked += ContrastRatio(mark.pixelColor(x, y), envelope) >= 7 ? 1 : 0;
    // More than 100 such pixels means the mark stands out on the dark envelope.
    EXPECT_GT(inked, 100);
    QApplication::setPalette(light);
    QCoreApplication::processEvents();
    // With the light palette back, the envelope follows its button color.
    EXPECT_EQ(form.PanelEnvelope->palette().color(QPalette::Window), light.color(QPalette::Button));
}
