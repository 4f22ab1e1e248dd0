/*
 * Drives the main form against a real CUPS scheduler that the test stops and restarts, checking
 * what printing does in each state. While the scheduler is down, printing shows a "print service
 * is not running" message, and new definitions are offered only "Print to PDF". Once it is back,
 * printing succeeds with no message. A queue that rejects jobs and a raw queue with no paper size
 * make a command-line print end with 1, show a message and queue nothing. A definition added as
 * the service stops is not saved. A custom size reaches the raw queue's job as its media. The ini
 * file and the scheduler stop come before the Start* singletons and the form, and teardown runs in
 * reverse once the form's scope closes.
 */
#include "ui/main/MainForm.h"

#include "engine/DefinitionStore.h"
#include "engine/EnvPrint.h"
#include "engine/ReturnAddressStore.h"
#include "foundation/QmIniFile.h"
#include "foundation/QmPrinter.h"
#include "foundation/Unique.h"
#include "foundation/WindowsDefaultFolders.h"
#include "integrations/WindowOpeners.h"
#include "platform/RichEdit.h"
#include "platform/Spooler.h"
#include "support/CupsTestSupport.h"
#include "support/MainFormHooks.h"
#include "support/RichTextTestApp.h"
#include "support/ScriptedMessageService.h"
#include "ui/definitions/Envsizes.h"
#include "ui/definitions/EnvsizesPages.h"
#include "ui/definitions/Newenvl.h"
#include "ui/main/Oldfiles.h"
#include "ui/main/QmParams.h"
#include "ui/printing/Prntprog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cups/cups.h>

#include <gtest/gtest.h>

namespace {

// Keeps only each recorded message's text, in the order shown, so expectations compare plain
// string lists.
QStringList Messages(const ScriptedMessageService &service)
{
    QStringList texts;
    for (const auto &shown : service.shown)
        texts << shown.message;
    return texts;
}

// Counts the queue's jobs of every state, completed ones included, so the count grows across
// prints on the same queue rather than resetting.
int Jobs(const QString &queue)
{
    cups_job_t *jobs = nullptr;
    // A myjobs value of 0 asks for every user's jobs, not just the caller's.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    return n;
}

// The printers the Add Envelope Definition dialog offers as it opens, and what it says.
QStringList OfferedPrinters(QString *said = nullptr)
{
    // The dialog is a shared instance, released by FreeNewEnvelopeSizeDialog at the end of the
    // test.
    TDlgNewEnvelopeSize *dialog = GetNewEnvelopeSizeDialog();
    QStringList offered;
    // Queued with a zero delay so it runs inside the modal loop that ExecuteAddEnvelope starts,
    // after the combo is filled. Rejecting means no definition is created. If the down label is
    // hidden, the text left behind is empty.
    QTimer::singleShot(0, dialog, [&] {
        for (int i = 0; i < dialog->ComboBoxPrinters()->count(); ++i)
            offered << dialog->ComboBoxPrinters()->itemText(i);
        if (said)
            *said = dialog->LabelServiceDown()->isVisible() ? dialog->LabelServiceDown()->text() : QString();
        dialog->reject();
    });
    // Blocks until the queued lambda rejects the dialog, so offered is complete when it is
    // returned.
    dialog->ExecuteAddEnvelope(true, QStringLiteral("New"));
    return offered;
}

// Prints the file as "plikora /p" does, pressing Print should the dialog come up; the exit status.
int PrintFromCommandLine(TFormStampMain &form, const QString &file)
{
    // The queued lambda presses Print only if the print dialog actually appears; otherwise it does
    // nothing, and the command line goes on alone.
    form.SetCommandLine(ParseCommandLine({QStringLiteral("/p"), file}));
    QTimer::singleShot(0, [] {
        if (GetEnvelopePrintDialog()->isVisible())
            GetEnvelopePrintDialog()->PrintBtnClick();
    });
    form.ProcessCommandLine();
    // Read after ProcessCommandLine returns; the expectations below treat 1 as a failed print.
    return form.CommandLineResult();
}

// Filled in with the queue name through arg, for example Down.arg("PlikoraTest").
const QString Down =
    QStringLiteral("The print service is not running, so the printer \"%1\" cannot be reached. "
                   "Start the print service, then print again.");

} // namespace

// The program starts while the scheduler is down; it comes and goes during the run.
TEST(PrintService, APrintAfterTheServiceIsBackPrints)
{
    // An empty CupsDir means no private scheduler was set up, so every queue call below would
    // fail.
    ASSERT_FALSE(CupsDir().isEmpty()) << "run through tests/with-cupsd.sh";
    EnsureRichTextTestApp();
    QTemporaryDir dir;
    ScriptedMessageService messages;
    StartWindowsDefaultFolders();
    StartQmIniFile(dir.path() + "/plikora");
    StartUnique();
    {
        // The changes are written together only when Commit runs. Combo index 0 maps to Envelope1
        // (PlikoraTest), 1 to PlikoraOther, 2 to PlikoraRaw and 3 to PlikoraRefusing, and Default
        // 1 picks the first.
        TIniUpdate update(*IniFile);
        IniFile->WriteInteger("Envelopes", "Count", 4);
        IniFile->WriteInteger("Envelopes", "Default", 1);
        IniFile->WriteString("Envelopes", "Envelope1", "Office #10");
        IniFile->WriteString("Envelopes", "Envelope1_FullPrinterName", "PlikoraTest");
        IniFile->WriteString("Envelopes", "Envelope2", "Other #10");
        IniFile->WriteString("Envelopes", "Envelope2_FullPrinterName", "PlikoraOther");
        IniFile->WriteString("Envelopes", "Envelope3", "Raw paper");
        IniFile->WriteString("Envelopes", "Envelope3_FullPrinterName", "PlikoraRaw");
        IniFile->WriteString("Envelopes", "Envelope4", "Refusing #10");
        IniFile->WriteString("Envelopes", "Envelope4_FullPrinterName", "PlikoraRefusing");
        IniFile->WriteInteger("ReturnAddresses", "Count", 1);
        IniFile->WriteInteger("ReturnAddresses", "Default", 1);
        IniFile->WriteString("ReturnAddresses", "Description1", "Home");
        IniFile->WriteStrings("ReturnAddresses", "Address1", {"Ann Home", "1 Elm St", "Town, XX 12345"});
        update.Commit();
    }
    // Stopped before StartQmPrinter, so the spooler starts with no scheduler, as when the program
    // starts while the service is down.
    ASSERT_TRUE(StopScheduler());
    StartQmPrinter(CreateSystemSpooler());
    StartOldfiles();
    SetApplicationTitle("Plikora");
    {
        DefinitionStore definitions;
        ReturnAddressStore returnAddresses;
        TFormStampMain form(definitions, returnAddresses, CountingHooks(), ProgramWindowOpeners());
        definitions.LoadEnvelopeList();
        returnAddresses.LoadReturnAddressList();
        form.RichEditDestination->SetText("Cy Dee\r\n1 Main St\r\nTown, XX 12345");
        // Printed now: no message, and the queue holds its Count-th job.
        const auto printsWithoutAWord = [&](const char *queue, int count) {
            messages.shown.clear();
            form.ActionFilePrintEnvelopeNowExecute();
            EXPECT_EQ(Messages(messages), QStringList());
            EXPECT_GT(WaitForLastJob(queue), 0);
            EXPECT_EQ(Jobs(queue), count);
        };

        // The default definition's printer, PlikoraTest, cannot be reached, so exactly one
        // service-down message names it.
        form.ActionFilePrintEnvelopeNowExecute();
        EXPECT_EQ(Messages(messages), QStringList{Down.arg("PlikoraTest")});
        // An envelope chosen while the service is down.
        form.ComboBoxEnvelope->setCurrentIndex(1);
        // The choice is made while the scheduler is stopped; the next print must still find
        // PlikoraOther once it runs.
        form.ComboBoxEnvelopeChange();

        ASSERT_TRUE(StartScheduler());
        // First job on PlikoraOther, so the count is 1.
        printsWithoutAWord("PlikoraOther", 1);

        // Gone again while it runs, then back; a new definition's printers are looked up
        // as its dialog opens, and the service being down is said there too.
        ASSERT_TRUE(StopScheduler());
        form.ActionFilePrintEnvelopeNowExecute();
        EXPECT_EQ(Messages(messages), QStringList{Down.arg("PlikoraOther")});
        QString said;
        // With no scheduler, only the built-in PDF target is offered, and the label gives the
        // generic text with no printer name.
        EXPECT_EQ(OfferedPrinters(&said), QStringList{"Print to PDF"});
        EXPECT_EQ(said, PrintServiceDownText(QString()));
        ASSERT_TRUE(StartScheduler());
        // The count is 2 because Jobs also counts the completed first job.
        printsWithoutAWord("PlikoraOther", 2);

        // A queue that refuses jobs and one without any paper size: the command line says
        // so and ends with 1, and nothing is printed.
        const QString plikoraPpd = QStringLiteral(PLIKORA_TEST_DATA "/plikora-test.ppd");
        // The refusing queue gets a PPD, so it has paper sizes; cupsreject then makes it refuse
        // jobs, and a non-zero exit would spoil the case.
        ASSERT_TRUE(AddQueue("PlikoraRefusing", {"-P", plikoraPpd}));
        ASSERT_EQ(QProcess::execute("cupsreject", {"PlikoraRefusing"}), 0);
        // A raw queue has no PPD and therefore no paper size, which is the second failing case.
        ASSERT_TRUE(AddQueue("PlikoraRaw", {"-m", "raw"}));
        // The scheduler is running, so real queues are listed and the down label stays hidden,
        // leaving said empty.
        EXPECT_TRUE(OfferedPrinters(&said).contains("PlikoraRefusing"));
        EXPECT_EQ(said, QString());
        const QString file = CupsDir() + "/one.txt";
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("Cy Dee\r\n1 Main St\r\nTown, XX 12345\r\n");
        text.close();
        form.ComboBoxEnvelope->setCurrentIndex(3);
        form.ComboBoxEnvelopeChange();
        messages.shown.clear();
        // The refusing queue ends the command line with 1, shows exactly one message and holds no
        // job.
        EXPECT_EQ(PrintFromCommandLine(form, file), 1);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].message.startsWith("The printer \"PlikoraRefusing\" refused the job"))
            << messages.shown[0].message.toStdString();
        EXPECT_EQ(Jobs("PlikoraRefusing"), 0);

        form.ComboBoxEnvelope->setCurrentIndex(2);
        form.ComboBoxEnvelopeChange();
        messages.shown.clear();
        EXPECT_EQ(PrintFromCommandLine(form, file), 1);
        // The same definition printed through the window is also NotPrinted, so there are two
        // identical no-paper messages in all.
        EXPECT_EQ(form.PrintEnvelope(true), TPrintOutcome::NotPrinted);
        // Said to the command line's user as to the window's.
        EXPECT_EQ(messages.shown.size(), 2);
        for (const auto &shown : messages.shown)
            EXPECT_TRUE(shown.message.startsWith("The envelope definition \"Raw paper\" has no paper size: "
                                                 "choose a paper, or give a custom size"))
                << shown.message.toStdString();
        EXPECT_EQ(Jobs("PlikoraRaw"), 0);

        // Chosen from the list while the service is down: it prints once the service is back.
        ASSERT_TRUE(StopScheduler());
        form.ComboBoxEnvelope->setCurrentIndex(0);
        form.ComboBoxEnvelopeChange();
        ASSERT_TRUE(StartScheduler());
        printsWithoutAWord("PlikoraTest", 1);

        // A definition added as the service stops is not created, and the user is told why.
        TDlgEnvelopeSizes manager(definitions);
        // Runs inside AddBtnClick's dialog. The scheduler stops between choosing the printer and
        // accepting, so creating the definition meets a down service.
        QTimer::singleShot(0, [] {
            QComboBox *printers = GetNewEnvelopeSizeDialog()->ComboBoxPrinters();
            printers->setCurrentIndex(printers->findText("PlikoraOther"));
            EXPECT_TRUE(StopScheduler());
            GetNewEnvelopeSizeDialog()->accept();
        });
        messages.shown.clear();
        manager.AddBtnClick();
        EXPECT_EQ(Messages(messages), QStringList{PrintServiceDownText("PlikoraOther")});
        // The failed add leaves four definitions, both in memory and in the ini file.
        EXPECT_EQ(definitions.List().Count(), 4);
        EXPECT_EQ(IniFile->ReadInteger("Envelopes", "Count", 0), 4);

        // On the queue that names no paper, a custom size is the page the job asks for.
        ASSERT_TRUE(StartScheduler());
        form.ComboBoxEnvelope->setCurrentIndex(2);
        form.ComboBoxEnvelopeChange();
        // Opens the details pages for the selected Raw paper definition, which are then edited in
        // place.
        manager.ShowEnvelopeDetails();
        TEnvelopePages &pages = *manager.Pages();
        pages.RadioButtonCustom()->click();
        pages.EditCustomWidth()->setText("9.5");
        pages.EditCustomHeight()->setText("4.12");
        messages.shown.clear();
        // Return in the width edit commits the custom size. It shows no message, and the paper
        // label reads the size with two decimals.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(pages.EditCustomWidth(), &enter);
        EXPECT_EQ(Messages(messages), QStringList());
        EXPECT_EQ(pages.EditPaperSize2()->text(), "9.50 x 4.12 in");
        form.ActionFilePrintEnvelopeNowExecute();
        EXPECT_EQ(Messages(messages), QStringList());
        const int job = WaitForLastJob("PlikoraRaw");
        ASSERT_GT(job, 0);
        // 9.5 in times 25.4 is 241.30 mm. The 4.12 in height is expected to arrive as 104.60 mm in
        // the job's media attribute.
        EXPECT_TRUE(JobAttributes("PlikoraRaw", job).contains("media=custom_241.30x104.60mm"))
            << JobAttributes("PlikoraRaw", job).join("\n").toStdString();
    }
    // Shared dialogs are freed after the form is destroyed, then the singletons stop in reverse
    // order of their starts.
    FreeNewEnvelopeSizeDialog();
    FreeEnvelopePrintDialog();
    FreePrintStatusForm();
    StopOldfiles();
    StopQmPrinter();
    StopUnique();
    StopQmIniFile();
    StopWindowsDefaultFolders();
}
