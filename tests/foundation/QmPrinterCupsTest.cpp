/*
 * Runs the printer wrapper against a live CUPS scheduler with test queues and checks what it reads
 * from the queues, what it sends and how it fails. SetUp needs the scheduler's folder from the
 * environment and makes sure the print test application exists. It then starts the shared printer,
 * which TearDown stops, so StartQmPrinter and StopQmPrinter bracket each test. Jobs are checked on
 * the scheduler side through WaitForLastJob and JobAttributes, and the printed PDF through
 * PdfInfo, whose sizes are in points. The tests that stop the scheduler or set a queue default
 * restore them before they end.
 */
#include "foundation/QmIniFile.h"
#include "foundation/QmPrinter.h"
#include "platform/PdfSpooler.h"
#include "support/CupsTestSupport.h"
#include "support/PrintTestSupport.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Name of the queue the printer starts on, as the first test checks; its output is read from
// out/PlikoraTest.prn under the scheduler folder.
const QString Queue = QStringLiteral("PlikoraTest");

} // namespace

class QmPrinterCups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the scheduler's folder none of the queues exists; an ASSERT in SetUp stops the
        // test before its body runs.
        ASSERT_FALSE(CupsDir().isEmpty()) << "run through tests/with-cupsd.sh";
        EnsurePrintTestApp();
        // Runs after EnsurePrintTestApp so the application is in place when the printer starts.
        StartQmPrinter();
    }
    void TearDown() override { StopQmPrinter(); }
};

TEST_F(QmPrinterCups, SeesTheQueuesAsTheDescriptionSaysAndPrintsAnEnvelope)
{
    TZambPrinter &p = *PrinterInstance();
    // Queue names come back as PlikoraOther, then the test queue, with the built-in PDF printer
    // last; later tests rely on PlikoraOther being at index 0.
    EXPECT_EQ(p.Printers(), (QStringList{QStringLiteral("PlikoraOther"), Queue, PdfSpooler::PrinterName()}));
    EXPECT_EQ(p.GetPrinterName(), Queue);
    EXPECT_EQ(p.PaperName(0), QStringLiteral("US Letter"));
    // The driver's own name, though it is its keyword too.
    EXPECT_TRUE(p.PaperNames().contains(QStringLiteral("A4"))) << p.PaperNames().join(", ").toStdString();
    EXPECT_EQ(p.PaperCount(), 4);
    EXPECT_TRUE(p.PaperNumbers().contains(DMPAPER_ENV_10));
    EXPECT_TRUE(p.PaperNumbers().contains(DMPAPER_ENV_DL));
    EXPECT_EQ(p.BinNames(), (QStringList{QStringLiteral("Upper Tray"), QStringLiteral("Lower Tray"),
                                         QStringLiteral("Manual Feed"), QStringLiteral("Envelope Feeder")}));
    EXPECT_EQ(p.PrintQualityText(p.GetPrintQuality(), p.GetYResolution()), QStringLiteral("600 x 600 dpi"));
    // Margins 18, 9, 12 and 36 points.
    EXPECT_EQ(p.GetLeftMargin(), 25);
    // Margins are read in hundredths of an inch with the fraction dropped: 18 points is 25, 9 ×
    // 100 / 72 = 12.5 gives 12, and 12 × 100 / 72 = 16.7 gives 16, so the value is truncated, not
    // rounded.
    EXPECT_EQ(p.GetTopMargin(), 12);
    EXPECT_EQ(p.GetRightMargin(), 16);
    EXPECT_EQ(p.GetBottomMargin(), 50);

    p.SelectEnvelope10();
    EXPECT_EQ(p.GetOrientation(), DMORIENT_LANDSCAPE); // the queue states no orientation
    // The callback plays the user's part: it edits the DevMode it is given and returns true to
    // accept, so EditDocumentProperties applies landscape and the envelope bin.
    p.SetSetupDialog([](const QString &, const PrinterCaps &, DevMode &dm) {
        dm.SetOrientation(DMORIENT_LANDSCAPE);
        dm.SetDefaultSource(DMBIN_ENVELOPE);
        return true;
    });
    ASSERT_TRUE(p.EditDocumentProperties());
    EXPECT_EQ(p.PaperSourceText(), QStringLiteral("Envelope Feeder"));
    // Envelope #10 is 9.5 by 4.125 inches; in landscape at 600 dpi that is 9.5 × 600 = 5700 dots
    // wide and 4.125 × 600 = 2475 high.
    EXPECT_EQ(p.GetPhysicalWidth(), 5700);
    EXPECT_EQ(p.GetPhysicalHeight(), 2475);
    EXPECT_EQ(p.GetLeftMargin(), 50); // the sheet's bottom margin leads in landscape

    p.SetTitle(QStringLiteral("Plikora Envelope"));
    // Two pages are drawn, so the PDF that reaches the queue must hold two.
    p.BeginDoc();
    p.Canvas().Painter().drawRect(QRect(0, 0, 3000, 1000));
    p.NewPage();
    p.Canvas().Painter().drawRect(QRect(0, 0, 3000, 1000));
    p.EndDoc();

    const int id = WaitForLastJob(Queue);
    // A positive job id is required before its attributes are read.
    ASSERT_GT(id, 0);
    const QStringList attributes = JobAttributes(Queue, id);
    const QString all = attributes.join(QLatin1Char('\n'));
    EXPECT_TRUE(attributes.contains(QStringLiteral("job-state=completed"))) << all.toStdString();
    // The driver option values must reach the job: the paper from SelectEnvelope10, the input slot
    // from the dialog's DMBIN_ENVELOPE and the queue's 600 dpi resolution.
    for (const char *option : {"PageSize=Env10", "InputSlot=Envelope", "Resolution=600dpi"})
        EXPECT_TRUE(attributes.contains(QString::fromLatin1(option))) << option << "\n" << all.toStdString();
    EXPECT_TRUE(attributes.contains(QStringLiteral("job-name=Plikora Envelope"))) << all.toStdString();

    const PdfFacts facts = PdfInfo(QDir(CupsDir()).filePath(QStringLiteral("out/PlikoraTest.prn")));
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.pages, 2);
    // The page reaches the queue as 297 by 684 points, that is 4.125 × 72 by 9.5 × 72, the
    // envelope upright, whereas the built-in printer's file in a later test is 684 by 297.
    EXPECT_NEAR(facts.width, 297, 0.5);
    EXPECT_NEAR(facts.height, 684, 0.5);
}

TEST_F(QmPrinterCups, StoredSetupFollowsThePrinter)
{
    QTemporaryDir dir;
    TZambIniFile ini(dir.filePath(QStringLiteral("p.ini")));
    TZambPrinter &p = *PrinterInstance();
    p.SelectEnvelope10();
    p.SaveSetupBlock(ini, QStringLiteral("IniId_1"));
    // Index 0 is PlikoraOther, whose paper is Letter; loading must then bring back the envelope
    // while the printer stays PlikoraOther, so a stored block changes the setup and not the chosen
    // printer.
    p.SetPrinterIndex(0);
    EXPECT_EQ(p.GetPaperSize(), DMPAPER_LETTER);
    p.LoadSetupBlock(ini, QStringLiteral("IniId_1"));
    EXPECT_EQ(p.GetPaperSize(), DMPAPER_ENV_10);
    EXPECT_EQ(p.GetDeviceName(), QStringLiteral("PlikoraOther"));
    EXPECT_EQ(p.GetPaperWidth(), 413);
}

TEST_F(QmPrinterCups, ANewEnvelopeStartsOnTheDriversEnvelope10)
{
    const QString pdf = QStringLiteral("PlikoraPdf");
    // A queue built on the cups-pdf driver's PPD at this path, whose own Envelope #10 name the
    // printer must show.
    ASSERT_TRUE(
        AddQueue(pdf, {QStringLiteral("-P"), QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")}));
    TZambPrinter &p = *PrinterInstance();
    // The new queue is looked up by name, since adding it changes the list; indexOf returns a
    // qsizetype, hence the cast.
    p.SetPrinterIndex(int(p.Printers().indexOf(pdf)));
    ASSERT_EQ(p.GetPrinterName(), pdf);
    p.SelectEnvelope10();
    EXPECT_EQ(p.GetPaperSize(), DMPAPER_ENV_10);
    EXPECT_EQ(p.PaperName(0), QStringLiteral("Envelope #10"));
    EXPECT_EQ(p.GetOrientation(), DMORIENT_LANDSCAPE);
}

TEST_F(QmPrinterCups, BuiltInPrinterWritesTheEnvelopeToAFile)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("envelope.pdf"));
    // The built-in printer's output path comes from PLIKORA_PDF_OUTPUT; it is unset after EndDoc
    // so later tests do not write there.
    qputenv("PLIKORA_PDF_OUTPUT", out.toUtf8());
    TZambPrinter &p = *PrinterInstance();
    p.SetPrinterIndex(int(p.Printers().indexOf(PdfSpooler::PrinterName())));
    EXPECT_EQ(p.GetPrinterName(), PdfSpooler::PrinterName());
    // Landscape, a quarter inch unprintable on every side.
    p.SelectEnvelope10();
    EXPECT_EQ(p.GetOrientation(), DMORIENT_LANDSCAPE);
    EXPECT_EQ(p.GetLeftMargin(), 25);
    EXPECT_EQ(p.GetTopMargin(), 25);
    EXPECT_EQ(p.GetRightMargin(), 25);
    EXPECT_EQ(p.GetBottomMargin(), 25);
    p.SetTitle(QStringLiteral("Plikora Envelope"));
    p.BeginDoc();
    p.Canvas().Painter().drawLine(0, 0, 600, 600);
    p.EndDoc();
    qunsetenv("PLIKORA_PDF_OUTPUT");
    const PdfFacts facts = PdfInfo(out);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.pages, 1);
    // Unlike the queue's upright 297 by 684 page, this file's page is landscape, 684 by 297
    // points, and carries the job title as its PDF title.
    EXPECT_NEAR(facts.width, 684, 0.5);
    EXPECT_NEAR(facts.height, 297, 0.5);
    EXPECT_EQ(facts.title, QStringLiteral("Plikora Envelope"));
}

TEST_F(QmPrinterCups, AQueueThatStatesAnOrientationKeepsItForEnvelopes)
{
    const QString other = QStringLiteral("PlikoraOther");
    // IPP's orientation-requested value 3 is portrait; set as the queue default, it must win over
    // the landscape that SelectEnvelope10 picks when a queue states none.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-p"), other, QStringLiteral("-o"),
                                                      QStringLiteral("orientation-requested-default=3")}),
        0);
    TZambPrinter &p = *PrinterInstance();
    p.SetPrinterIndex(int(p.Printers().indexOf(other)));
    p.SelectEnvelope10();
    const int orientation = p.GetOrientation();
    // The default is removed before the expectation is checked, so a failing check still leaves
    // the queue as the other tests expect it.
    QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-p"), other, QStringLiteral("-R"),
                                                  QStringLiteral("orientation-requested-default")});
    EXPECT_EQ(orientation, DMORIENT_PORTRAIT);
}

TEST_F(QmPrinterCups, ACancelledJobIsCancelledAtTheScheduler)
{
    TZambPrinter &p = *PrinterInstance();
    ASSERT_EQ(p.GetPrinterName(), Queue);
    p.SetTitle(QStringLiteral("Called off"));
    p.BeginDoc();
    p.Canvas().Painter().drawRect(QRect(0, 0, 3000, 1000));
    p.NewPage();
    // Abort comes after a page has been started: the job already exists at the scheduler, and it
    // must end there as cancelled.
    p.Abort();
    const int id = WaitForLastJob(Queue);
    ASSERT_GT(id, 0);
    const QStringList attributes = JobAttributes(Queue, id);
    EXPECT_TRUE(attributes.contains(QStringLiteral("job-name=Called off")));
    EXPECT_TRUE(attributes.contains(QStringLiteral("job-state=canceled")))
        << attributes.join(QLatin1Char('\n')).toStdString();
}

// A listed printer that cannot be opened because the scheduler is gone says so, not
// that the printer is not valid.
TEST_F(QmPrinterCups, APrinterTakenWhileTheServiceIsDownSaysWhy)
{
    TZambPrinter &p = *PrinterInstance();
    ASSERT_EQ(p.Printers().indexOf(QStringLiteral("PlikoraOther")), 0);
    // The printer is selected only after the scheduler stops, so GetDeviceCaps is the first call
    // to open it and must raise EPrinter with the service-down text.
    ASSERT_TRUE(StopScheduler());
    p.SetPrinterIndex(0);
    try {
        p.GetDeviceCaps(HORZRES);
        ADD_FAILURE() << "opened";
    } catch (const EPrinter &e) {
        EXPECT_EQ(e.Message(), PrintServiceDownText(QStringLiteral("PlikoraOther")));
    }
    ASSERT_TRUE(StartScheduler());
    // Chosen again once the service is back, the same printer opens.
    p.SetPrinterIndex(0);
    EXPECT_GT(p.GetDeviceCaps(HORZRES), 0);

    // A service that stops during a job says so too.
    p.BeginDoc();
    p.Canvas().Painter().drawRect(QRect(0, 0, 3000, 1000));
    // Stopping after BeginDoc and drawing makes EndDoc the point where sending fails; the same
    // message is expected there.
    ASSERT_TRUE(StopScheduler());
    try {
        p.EndDoc();
        ADD_FAILURE() << "sent";
    } catch (const EPrinter &e) {
        EXPECT_EQ(e.Message(), PrintServiceDownText(QStringLiteral("PlikoraOther")));
    }
    // Restarted last so TearDown and later tests find the scheduler running.
    ASSERT_TRUE(StartScheduler());
}
