/*
 * Drives the main envelope window from outside through its D-Bus automation server. Each call runs
 * gdbus as a child process, and the test pumps the Qt event loop while that process waits, so the
 * server living in this same thread can answer it. The fixture builds the settings, printer,
 * stores, main form and then the server, and it releases the server before the form and the form
 * before the services it was built on. Modal dialogs are answered by a polling timer, and message
 * boxes by the scripted message service's queued answers. The tests compare exit status and D-Bus
 * error names on stderr with the window's text, modified flag and shown messages.
 */
#include "integrations/automation/EnvelopeAutomation.h"
#include "platform/HtmlContent.h"

#include "engine/DefinitionStore.h"
#include "engine/EnvPrint.h"
#include "engine/ReturnAddressStore.h"
#include "foundation/QmIniFile.h"
#include "foundation/QmPrinter.h"
#include "foundation/Unique.h"
#include "foundation/WindowsDefaultFolders.h"
#include "integrations/WindowOpeners.h"
#include "platform/Exception.h"
#include "platform/PdfSpooler.h"
#include "platform/RichEdit.h"
#include "support/MainFormHooks.h"
#include "support/RichTextTestApp.h"
#include "support/ScriptedMessageService.h"
#include "ui/main/MainForm.h"
#include "ui/main/Oldfiles.h"
#include "ui/printing/Prntprog.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The main window with one envelope definition, served on the test's private bus.
struct AutomationTest : ::testing::Test
{
    // The order matters: the settings and services must exist before the form is built, and the
    // server is built from the finished form.
    void SetUp() override
    {
        EnsureRichTextTestApp();
        ASSERT_TRUE(dir.isValid());
        StartWindowsDefaultFolders();
        // The settings file lives in the per-test temporary folder, so no test sees another's
        // settings.
        StartQmIniFile(dir.path() + "/plikora");
        {
            // The batch is committed before any store or form reads it. It declares exactly one
            // envelope, makes it the default, and gives it the PDF spooler's printer, the same
            // kind passed to StartQmPrinter below.
            TIniUpdate update(*IniFile);
            IniFile->WriteInteger("Envelopes", "Count", 1);
            IniFile->WriteInteger("Envelopes", "Default", 1);
            IniFile->WriteString("Envelopes", "Envelope1", "#10 Business");
            IniFile->WriteString("Envelopes", "Envelope1_FullPrinterName", PdfSpooler::PrinterName());
            update.Commit();
        }
        StartUnique();
        StartQmPrinter(std::make_unique<PdfSpooler>());
        StartOldfiles();
        definitions = std::make_unique<DefinitionStore>();
        returnAddresses = std::make_unique<ReturnAddressStore>();
        // The envelope list is loaded only after the form exists, and the server comes last
        // because it is given the finished form.
        form = std::make_unique<TFormStampMain>(*definitions, *returnAddresses, CountingHooks(),
                                                ProgramWindowOpeners());
        definitions->LoadEnvelopeList();
        server = std::make_unique<TAutomationServer>(*form);
        QString error;
        // A failed start stops this test, and the server's own error text is printed.
        ASSERT_TRUE(server->Start(error)) << error.toStdString();
    }
    void TearDown() override
    {
        // The server holds a reference to the form, so it goes first and no D-Bus call can reach a
        // form that is being destroyed.
        server.reset();
        form.reset();
        returnAddresses.reset();
        definitions.reset();
        // Dialogs created during the test are freed while the services they may use are still
        // running.
        FreeEnvelopePrintDialog();
        FreePrintStatusForm();
        StopOldfiles();
        StopQmPrinter();
        StopUnique();
        StopQmIniFile();
        StopWindowsDefaultFolders();
    }

    RichEdit &Destination() { return *form->RichEditDestination; }

    QTemporaryDir dir;
    // Message boxes go here instead of the screen: answers are taken in order from its answers
    // list, and each box shown is recorded in shown.
    ScriptedMessageService messages;
    std::unique_ptr<DefinitionStore> definitions;
    std::unique_ptr<ReturnAddressStore> returnAddresses;
    std::unique_ptr<TFormStampMain> form;
    std::unique_ptr<TAutomationServer> server;
};

// status stays -1 when gdbus did not exit normally. err keeps stderr raw, because that is where
// gdbus prints the D-Bus error name and message.
struct Reply
{
    int status = -1;
    QString out;
    QString err;
};

// A gdbus client, started at once; the test's event loop serves it while Finish waits.
class Client
{
public:
    // Every extra argument is handed to gdbus as GVariant text, which is why string arguments
    // carry their own single quotes. The 30-second gdbus timeout matches the 30000 ms that Finish
    // waits.
    Client(const QString &path, const QString &member, const QStringList &args)
    {
        QStringList call{"call", "--session",     "--dest", kBusName,   "--timeout",
                         "30",   "--object-path", path,     "--method", member};
        process.start("gdbus", call + args);
    }
    // A client still running, for example after a failed assertion, is killed and reaped so that
    // no gdbus process outlives the test.
    ~Client()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    bool Running() const { return process.state() != QProcess::NotRunning; }
    // The server answers only while this thread processes events, so Finish pumps them in 20 ms
    // slices until gdbus exits or 30000 ms pass. The status is the exit code, or -1 after a crash
    // or kill.
    Reply Finish()
    {
        QElapsedTimer clock;
        clock.start();
        while (Running() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(Running()) << "the client still waits";
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError())};
    }

private:
    QProcess process;
};

std::unique_ptr<Client> Envelope(const QString &method, const QStringList &args = {})
{
    // Calls a method of the envelope interface on the /Envelope object path.
    return std::make_unique<Client>("/Envelope", "com.morvane.Plikora.IEnvelope." + method, args);
}

std::unique_ptr<Client> Dde(const QString &method, const QStringList &args)
{
    // Calls a method of the DDE system interface on the /DDEsystem object path.
    return std::make_unique<Client>("/DDEsystem", "com.morvane.Plikora.DDEsystem." + method, args);
}

// Keeps events flowing for ms milliseconds, so that anything queued or deferred gets its chance to
// run.
void Pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Calls Act once, inside the first modal dialog of the given kind that shows.
template <class Dialog> void WhenShown(QObject *context, std::function<void(Dialog *)> Act)
{
    // The timer is parented to context, so it dies with that object if no such dialog ever shows.
    // It checks every 10 ms. It stops and schedules its own deletion before calling Act, because
    // Act may run a nested event loop that would otherwise fire the timer again.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, Act] {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            Act(dialog);
        }
    });
    timer->start(10);
}

} // namespace

TEST_F(AutomationTest, MacrosAndPokedLines)
{
    // The modified text makes NEW ask whether to save, and the queued answer No discards the text.
    Destination().SetText("Ann Typed\n12 Main St\nSpringfield, IL 62704");
    Destination().SetModified(true);
    messages.answers = {mrNo};
    bool printDialog = false;
    // The length is read when the print dialog appears, which proves that NEW had already cleared
    // the text before Print ran.
    WhenShown<TDlgEnvelopePrint>(form.get(), [&](TDlgEnvelopePrint *dialog) {
        printDialog = Destination().TextLength() == 0;
        dialog->reject();
    });
    // The macro is a list of commands given as one GVariant string. It runs them in order: NEW,
    // then open, then Print.
    Reply r = Dde("ExecuteMacro", {"['NEW', 'open', 'Print']"})->Finish();
    // The print dialog was cancelled: the caller hears so.
    EXPECT_TRUE(r.err.contains("Error.Cancelled: Printing was cancelled.")) << r.err.toStdString();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].message.startsWith("Save changes to envelope file")); // then cleared
    EXPECT_TRUE(printDialog);

    Destination().SetText("Ann\n1 Elm St\nTown, XX 12345");
    // The bar code preview takes its digits from the last line of the destination text.
    EXPECT_TRUE(form->ImageZipBarCode->toolTip().startsWith("Postnet Bar Code (12345-"));
    // The blank line keeps the two addresses apart (it used to vanish into the next line).
    r = Dde("Poke", {"ddeloadaddress", "['', 'Bob', 'Albany, NY 12207']"})->Finish();
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Destination().Lines(),
              QStringList({"Ann", "1 Elm St", "Town, XX 12345", "", "Bob", "Albany, NY 12207"}));
    // The preview follows the last address.
    EXPECT_TRUE(form->ImageZipBarCode->toolTip().startsWith("Postnet Bar Code (12207-"))
        << form->ImageZipBarCode->toolTip().toStdString();

    // A poke to an item other than ddeloadaddress fails, and the six lines are left as they were.
    r = Dde("Poke", {"Other", "['x']"})->Finish();
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("com.morvane.Plikora.Error.Failed")) << r.err.toStdString();
    EXPECT_EQ(Destination().LineCount(), 6);

    // One call adds at most so much, and past it nothing.
    const QString tooLong(kMaxAutomationText - 1, QLatin1Char('x'));
    try {
        form->DDELoadAddressPokeData({tooLong, QStringLiteral("y")});
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("too long")) << e.Message().toStdString();
    }
    EXPECT_THROW(form->AutomationInsertAddress(tooLong + "yz"), Exception);
    // Still six lines, so neither refused call inserted part of its text.
    EXPECT_EQ(Destination().LineCount(), 6);
}

TEST_F(AutomationTest, EnvelopeMembers)
{
    // Reads the Version property through the standard Properties interface; gdbus prints the reply
    // tuple as GVariant text.
    Reply r =
        Client("/Envelope", "org.freedesktop.DBus.Properties.Get", {kEnvelopeInterface, "Version"}).Finish();
    EXPECT_EQ(r.out, "(<9.0>,)") << r.err.toStdString();

    // An insert on an empty envelope is nothing to save; the lines arrive exactly.
    r = Envelope("InsertAddress", {QString::fromUtf8("'Ann\\r\\n12 Main St\\nSão Paulo\\u2028Brasil'")})
            ->Finish();
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Destination().Lines(),
              QStringList({"Ann", "12 Main St", QString::fromUtf8("São Paulo"), "Brasil"}));
    EXPECT_FALSE(Destination().Modified());
    EXPECT_EQ(form->StatusPanels[0]->text(), "");
    EXPECT_TRUE(form->isVisible());

    // What the user typed before stays worth saving.
    Destination().SetText("Zed Typed");
    Destination().SetModified(true);
    QGuiApplication::clipboard()->setText("Pasted Line");
    // The cursor is placed at the end, so the paste joins the last line with no break in between.
    Destination().moveCursor(QTextCursor::End);
    EXPECT_EQ(Envelope("PasteAddress")->Finish().status, 0);
    EXPECT_EQ(Destination().Text(), "Zed TypedPasted Line");
    EXPECT_TRUE(Destination().Modified());
    // A paste is held to the same bound as an insert.
    QGuiApplication::clipboard()->setText(QString(kMaxAutomationText + 1, QLatin1Char('x')));
    r = Envelope("PasteAddress")->Finish();
    EXPECT_TRUE(r.err.contains("Error.Failed: The text is too long")) << r.err.left(200).toStdString();
    EXPECT_EQ(Destination().Text(), "Zed TypedPasted Line");
    // HTML is refused by its length before it is read.
    auto *html = new QMimeData;
    html->setHtml(QString(kMaxHtmlLength + 1, QLatin1Char('x')));
    QGuiApplication::clipboard()->setMimeData(html);
    r = Envelope("PasteAddress")->Finish();
    EXPECT_TRUE(r.err.contains("Error.Failed: The HTML on the clipboard is too long"))
        << r.err.left(200).toStdString();
    EXPECT_EQ(Destination().Text(), "Zed TypedPasted Line");

    // Two clients drive the one window.
    auto one = Envelope("InsertAddress", {"'One'"});
    auto two = Envelope("InsertAddress", {"'Two'"});
    EXPECT_EQ(one->Finish().status, 0);
    EXPECT_EQ(two->Finish().status, 0);
    EXPECT_EQ(Destination().LineCount(), 3);

    // Cancel at the save question opens nothing, and the caller hears so.
    const QString file = dir.path() + "/other.txt";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Other\n");
    f.close();
    messages.answers = {mrCancel};
    r = Envelope("OpenEnvelope", {file})->Finish();
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("com.morvane.Plikora.Error.Cancelled")) << r.err.toStdString();
    EXPECT_TRUE(form->FileName.isEmpty());
    EXPECT_EQ(Destination().LineCount(), 3);
    // NewEnvelope raises the same save question, and Cancel leaves the three lines.
    messages.answers = {mrCancel};
    EXPECT_TRUE(Envelope("NewEnvelope")->Finish().err.contains("Error.Cancelled"));
    EXPECT_EQ(Destination().LineCount(), 3);

    // A file that cannot be opened is the caller's failure too.
    messages.answers = {mrNo, mrOk, mrNo};
    r = Envelope("OpenEnvelope", {dir.path() + "/missing.env"})->Finish();
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("com.morvane.Plikora.Error.Failed")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("missing.env"));

    EXPECT_EQ(Envelope("NewEnvelope")->Finish().status, 0);
    EXPECT_EQ(Destination().TextLength(), 0);

    // A name relative to the program's folder is taken whole.
    const QString folder = QDir::currentPath();
    // The relative name is resolved against the folder that is current at the call. The folder is
    // restored before the check, and FileName holds the absolute path.
    QDir::setCurrent(dir.path());
    EXPECT_EQ(Envelope("OpenEnvelope", {"other.txt"})->Finish().status, 0);
    QDir::setCurrent(folder);
    EXPECT_EQ(form->FileName, file);

    // A window started while another program holds the name says that callers reach that one.
    server.reset();
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other");
    ASSERT_TRUE(other.registerService(kBusName));
    TAutomationServer late(*form);
    QString error;
    EXPECT_FALSE(late.Start(error));
    EXPECT_TRUE(late.NameTaken());
    EXPECT_TRUE(error.contains("not this window")) << error.toStdString();
    // Dropping that connection releases the name for the tests that follow.
    QDBusConnection::disconnectFromBus("other");
}

TEST_F(AutomationTest, CallsDuringADialogOrAPrintAreRefusedAsBusyAtOnce)
{
    // Not kept until the dialog closes (the caller would have given up by then).
    QDialog modal;
    modal.setWindowTitle("Options");
    Reply during;
    // A zero-delay shot runs inside modal.exec's event loop, so the call arrives while a modal
    // dialog is open. Finish blocks in a nested loop until the Busy reply comes.
    QTimer::singleShot(0, &modal, [&] {
        during = Envelope("InsertAddress", {"'First'"})->Finish();
        modal.reject();
    });
    modal.exec();
    EXPECT_NE(during.status, 0);
    EXPECT_TRUE(during.err.contains("com.morvane.Plikora.Error.Busy")) << during.err.toStdString();
    EXPECT_TRUE(during.err.contains("\"Options\"")) << during.err.toStdString();
    // The pause gives any insert that was deferred a chance to run; the empty text shows that none
    // was kept for later.
    Pump(200);
    EXPECT_EQ(Destination().TextLength(), 0);
    EXPECT_EQ(Envelope("InsertAddress", {"'First'"})->Finish().status, 0);

    // A print request started from outside refuses the next call while its dialog is up;
    // its own cancel is the caller's error.
    Reply insert;
    // The insert is sent from inside the print dialog that PrintEnvelope opened. The error names
    // that dialog's title, and rejecting the dialog then makes the print call fail as Cancelled.
    WhenShown<TDlgEnvelopePrint>(form.get(), [&](TDlgEnvelopePrint *dialog) {
        insert = Envelope("InsertAddress", {"'Second'"})->Finish();
        dialog->reject();
    });
    Reply print = Envelope("PrintEnvelope")->Finish();
    EXPECT_TRUE(insert.err.contains("Error.Busy")) << insert.err.toStdString();
    EXPECT_TRUE(insert.err.contains("\"Print Envelope\"")) << insert.err.toStdString();
    EXPECT_TRUE(print.err.contains("com.morvane.Plikora.Error.Cancelled")) << print.err.toStdString();
    EXPECT_EQ(Destination().Lines(), QStringList({"First"}));

    // A print that failed says what the window said.
    form->SetPrintEnvelopesJob(
        [](TAddressPrintList &, int, bool, TReturnAddress *, TEnvelopeData *, const QString &, int, bool) {
            MessageDlg("The print service is not running.", TMsgDlgType::Error, mbOK, 0);
            return TPrintOutcome::NotPrinted;
        });
    WhenShown<TDlgEnvelopePrint>(form.get(), [](TDlgEnvelopePrint *dialog) { dialog->accept(); });
    print = Envelope("PrintEnvelope")->Finish();
    EXPECT_NE(print.status, 0);
    EXPECT_TRUE(print.err.contains("Error.Failed: The print service is not running."))
        << print.err.toStdString();
    // A job the scheduler refuses: the caller hears it and the window shows it.
    const QString refused = "The printer \"PlikoraTest\" refused the job: Not accepting jobs.";
    // A job that throws makes the window show the exception's message once and return the same
    // text to the caller.
    form->SetPrintEnvelopesJob([&](TAddressPrintList &, int, bool, TReturnAddress *, TEnvelopeData *,
                                   const QString &, int,
                                   bool) -> TPrintOutcome { throw Exception(refused); });
    messages.shown.clear();
    WhenShown<TDlgEnvelopePrint>(form.get(), [](TDlgEnvelopePrint *dialog) { dialog->accept(); });
    print = Envelope("PrintEnvelope")->Finish();
    EXPECT_TRUE(print.err.contains("Error.Failed: " + refused)) << print.err.toStdString();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].message, refused);
    // The DDE print macro ends as Cancelled when its dialog is rejected, just as the envelope
    // method does.
    WhenShown<TDlgEnvelopePrint>(form.get(), [](TDlgEnvelopePrint *dialog) { dialog->reject(); });
    EXPECT_TRUE(Dde("ExecuteMacro", {"['print']"})->Finish().err.contains("Error.Cancelled"));
}
