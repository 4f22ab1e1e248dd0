/*
 * Checks the layout check of TAddressPrintList, and the sentences LayoutFaultText makes of its
 * verdicts, on a fake envelope printer. Page builds one settings file, the unique-number service
 * and a fake spooler with one envelope printer at a given resolution, defines a #10 envelope
 * through a scripted setup dialog and its default layout, and can then switch the printer to a
 * custom size. Each table case adjusts the Page through its setup lambda, then asks for a verdict
 * on one address text and one bar-code placement. The table runs at 300 and 600 dpi, so every
 * verdict must come out the same at both resolutions. The second test pins the wording of each
 * kind of fault, with the measure in inches or centimetres.
 */
#include "engine/LayoutFit.h"

#include "engine/EnvDim.h"
#include "engine/PrintAddresses.h"
#include "engine/RetAddr.h"
#include "foundation/QmIniFile.h"
#include "foundation/QmPrinter.h"
#include "foundation/Unique.h"
#include "platform/DevMode.h"
#include "platform/RichEdit.h"
#include "support/FakeSpooler.h"
#include "support/PrintTestSupport.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The only printer the fake spooler offers, and its default.
const QString PrinterName = QStringLiteral("Envelope Laser");

// The printer's #10 envelope (portrait: fed upright), or a custom size on it, with the
// default layout.
struct Application
{
    Application()
    {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static; an existing instance from an earlier Page is reused.
        static int argc = 1;
        static char name[] = "plikora-test";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
};

struct Page
{
    explicit Page(int dpi, int width = 0, int height = 0, bool portrait = false)
    {
        // IniFile is the global settings file that the printer and envelope code read.
        IniFile = new TZambIniFile(dir.filePath(QStringLiteral("Plikora.INI")));
        StartUnique();
        auto owned = std::make_unique<FakeSpooler>();
        owned->AddPrinter(PrinterName, FakeSpooler::EnvelopeCaps(dpi));
        owned->SetDefault(PrinterName);
        StartQmPrinter(std::move(owned));
        // Selects the spooler's default printer before the envelope is defined, as the print-job
        // fixture also does.
        PrinterInstance()->PrinterIndex();
        envelope.InitForEnvelope10(true);
        // The scripted setup dialog stands in for the user's choices: #10 paper in the chosen
        // orientation, which EditPrinterSetup then records in the envelope and ResetLayout lays
        // out afresh.
        PrinterInstance()->SetSetupDialog([portrait](const QString &, const PrinterCaps &, DevMode &dm) {
            dm.SetOrientation(portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
            dm.SetPaperSize(DMPAPER_ENV_10);
            dm.SetMediaKeyword(QStringLiteral("na_number-10_4.125x9.5in"));
            return true;
        });
        envelope.EditPrinterSetup();
        envelope.ResetLayout();
        // A custom size in hundredths of an inch is set on the printer after the #10 layout, so
        // the layout keeps its #10 values while the sheet changes.
        if (width > 0) {
            PrinterInstance()->SetCustomSize(true);
            PrinterInstance()->SetCustomWidth(width);
            PrinterInstance()->SetCustomHeight(height);
        }
        // As the main window's boxes: lines as long as they are typed.
        for (RichEdit *box : {&destination, &returnBox, &attention})
            box->setWordWrapMode(QTextOption::NoWrap);
        // The return address lines and the box that shows them carry the same two lines.
        returnAddress.Lines() = QStringList{QStringLiteral("Your Name"), QStringLiteral("123 Main St")};
        returnBox.SetText(returnAddress.Lines().join(QLatin1Char('\n')));
    }
    ~Page()
    {
        // Stops the services in the reverse of the order they were started; the RichEdit members
        // are destroyed only after this body has run.
        StopQmPrinter();
        StopUnique();
        delete IniFile;
        IniFile = nullptr;
    }
    TLayoutVerdict check(const QString &addresses, int placement, bool facingMark = true)
    {
        destination.SetText(addresses);
        // The list reads the three boxes; Refresh(false) and SelectAll(true) make every address in
        // the destination box part of the check.
        TAddressPrintList list(&destination, &returnBox, &attention);
        list.Refresh(false);
        list.SelectAll(true);
        return list.CheckLayout(*PrinterInstance(), &returnAddress, envelope, placement, facingMark);
    }

    // Declared first so that QApplication exists before the RichEdit widgets below are
    // constructed.
    Application application;
    QTemporaryDir dir;
    TEnvelopeData envelope;
    TReturnAddress returnAddress;
    RichEdit destination;
    RichEdit returnBox;
    RichEdit attention;
};

// Its second and third lines are long enough to run past a small envelope.
const QString janeDoe =
    QStringLiteral("Jane Doe\n1234 Meadowbrook Boulevard\nSpringfield Gardens, IL 62704-1234");
const QString shortAddress = QStringLiteral("Jane Doe\n1 Elm St\nSpringfield IL 62704-1234");

} // namespace

// The check draws each page as the job does and judges where the ink falls: each case is
// refused with the part that runs over, or every part lies on the envelope and clear of the others.
TEST(LayoutFitTest, TheCheckDrawsWhatTheJobDraws)
{
    // Placement codes as passed to CheckLayout; the print-job tests use the same numbers: 0 above
    // the address, 1 at the bottom, 2 none, 3 below it.
    enum { Above = 0, Bottom = 1, None = 2, Below = 3 };
    using Part = TPagePart;
    struct Case
    {
        const char *what;
        int width, height; // custom size, hundredths; 0: the #10 sheet
        bool portrait;
        int placement;
        QString addresses;
        std::function<void(Page &)> setup;
        std::optional<Part> refused; // none: it fits
        TLayoutFault::Kind kind;
    };
    // Moves the destination address, in hundredths of an inch from the left and bottom edges.
    const auto indents = [](int destinationLeft, int destinationBottom) {
        return [=](Page &p) {
            p.envelope.SetDestinationLeft(destinationLeft);
            p.envelope.SetDestinationBottom(destinationBottom);
        };
    };
    const auto nothing = [](Page &) {};
    // Sets a return picture with a size in hundredths, which shares the return corner with the
    // return text.
    const auto picture = [](int width, int height) {
        return [=](Page &p) {
            p.returnAddress.SetGraphicFile(QStringLiteral(PLIKORA_TEST_DATA "/graphics/rgb24.bmp"));
            p.returnAddress.SetGraphicWidth(width);
            p.returnAddress.SetGraphicHeight(height);
        };
    };
    const auto font = [](int points) {
        return [=](Page &p) {
            p.destination.document()->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), points));
        };
    };
    // Sets an attention line and its distance from the bottom edge; with 0 it sits on the edge
    // itself.
    const auto attention = [](int bottom) {
        return [=](Page &p) {
            p.attention.SetText(QStringLiteral("Attention: Accounts Payable"));
            p.envelope.SetAttentionBottom(bottom);
        };
    };
    // A return line long enough to reach where the facing mark is drawn, with the destination
    // moved left as well.
    const auto longReturn = [](Page &p) {
        p.returnBox.SetText(QStringLiteral("Our Very Long Company Name Incorporated, Limited, Etc."));
        p.envelope.SetDestinationLeft(150);
    };
    // 300 spaces after the first line and a run of tabs after the second add width but no ink, so
    // the case must still fit.
    const QString spaced =
        QStringLiteral("Jane Doe") + QString(300, QLatin1Char(' '))
        + QStringLiteral("\n1 Elm St\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\nSpringfield IL 62704-1234");
    // clang-format off
    const Case cases[] = {
        {"a #10 with the default layout", 0, 0, false, Below, shortAddress, nothing, {}, {}},
        {"a line wider than the envelope", 513, 363, false, None, janeDoe, nothing, Part::Destination, TLayoutFault::PastEdge},
        {"36 pt on a #10", 0, 0, false, None, janeDoe, font(36), Part::Destination, TLayoutFault::PastEdge},
        {"a ZIP+4 code above, 3.5 in across", 350, 250, false, Above, shortAddress, indents(50, 150), Part::BarCode, TLayoutFault::PastEdge},
        {"a code at the bottom edge, 3 in across", 300, 250, false, Bottom, shortAddress, indents(10, 150), Part::BarCode, TLayoutFault::PastEdge},
        {"an attention line below the sheet", 700, 400, false, None, shortAddress, attention(0), Part::Attention, TLayoutFault::PastEdge},
        {"an attention line too tall for the room below it", 0, 0, false, None, shortAddress, [&](Page &p) { p.attention.document()->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 24)); attention(0)(p); }, Part::Attention, TLayoutFault::PastEdge},
        {"a return picture beside the return text", 350, 250, false, None, shortAddress, picture(150, 75), Part::ReturnText, TLayoutFault::PastPlace},
        {"a picture at the size limits", 0, 0, false, Below, shortAddress, picture(TReturnAddress::MaxGraphicWidth, TReturnAddress::MaxGraphicHeight), Part::BarCode, TLayoutFault::Covers},
        {"the facing mark over the return address", 600, 350, false, Above, shortAddress, longReturn, Part::FacingMark, TLayoutFault::Covers},
        {"a portrait #10", 0, 0, true, Bottom, shortAddress, nothing, Part::Destination, TLayoutFault::PastEdge},
        {"spaces after a line put no ink past the envelope", 0, 0, false, Below, spaced, nothing, {}, {}},
        {"just fits: 5.13 x 3.63 in, short lines", 513, 363, false, None, shortAddress, indents(150, 150), {}, {}},
        {"just fits: a code below four lines", 0, 0, false, Below, QStringLiteral("Jane Doe\nSuite 5\n1 Elm St\nSpringfield IL 62704-1234"), indents(380, 110), {}, {}},
    };
    // clang-format on
    for (const int dpi : {300, 600}) {
        // Each case gets a new Page, with its own temporary directory and printer, so no setup
        // carries over between cases.
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << dpi << " dpi");
            Page page(dpi, c.width, c.height, c.portrait);
            c.setup(page);
            const TLayoutVerdict verdict = page.check(c.addresses, c.placement);
            // The sentence is built only so that a failed expectation shows what the check said.
            const QString said = LayoutFaultText(QStringLiteral("Test"), verdict, 0);
            // A case without a refused part must fit; a case with one must be refused for that
            // part and with that kind of fault.
            if (!c.refused) {
                EXPECT_FALSE(verdict.fault) << said.toStdString();
                continue;
            }
            if (!verdict.fault) {
                ADD_FAILURE() << "fits";
                continue;
            }
            EXPECT_EQ(int(verdict.fault->part), int(*c.refused)) << said.toStdString();
            EXPECT_EQ(verdict.fault->kind, c.kind) << said.toStdString();
        }
    }
}

TEST(LayoutFitTest, SaysWherePartsRunOver)
{
    // Builds a verdict by hand; address is a 0-based index, and -1 means the fault is not tied to
    // one address, so no first line is given.
    const auto verdict = [](TLayoutFault::Kind kind, TPagePart part, double inches = 0, int address = -1) {
        TLayoutVerdict v;
        v.fault = TLayoutFault{};
        v.fault->kind = kind;
        v.fault->part = part;
        v.fault->inches = inches;
        v.address = address;
        v.firstLine = address >= 0 ? QStringLiteral("  Jane Doe ") : QString();
        return v;
    };
    // The message counts addresses from 1, so index 1 reads "address 2"; the first line is quoted
    // without its spaces, and 0.795 in is rounded to 0.80.
    EXPECT_EQ(LayoutFaultText("Small", verdict(TLayoutFault::PastEdge, TPagePart::Destination, 0.795, 1), 0),
              "The envelope definition \"Small\" does not fit with address 2 (\"Jane Doe\"): the destination "
              "address runs 0.80 in past the right edge of the envelope.");
    TLayoutVerdict below = verdict(TLayoutFault::PastEdge, TPagePart::Attention, 0.5);
    below.fault->edge = TLayoutFault::Bottom;
    below.fault->wholly = true;
    // Measure 1 gives centimetres, 0.5 in becoming 1.27 cm; with wholly set the attention line
    // "lies" past the edge, where a part that only partly crosses "runs" past it.
    EXPECT_EQ(LayoutFaultText("Small", below, 1),
              "The envelope definition \"Small\" does not fit: the attention "
              "line lies 1.27 cm past the bottom edge of the envelope.");
    // A hair over is not said to be nothing.
    EXPECT_EQ(
        LayoutFaultText("A", verdict(TLayoutFault::PastPlace, TPagePart::ReturnText, 0.0001), 0),
        "The envelope definition \"A\" does not fit: a line of the return address is 0.01 in wider than "
        "its place on the envelope.");
    // A Cut fault gives no distance, only that the part does not fit its place.
    EXPECT_EQ(LayoutFaultText("A", verdict(TLayoutFault::Cut, TPagePart::Destination, 0, 0), 0),
              "The envelope definition \"A\" does not fit with address 1 (\"Jane Doe\"): the destination "
              "address does not fit in its place on the envelope.");
    // Covers names the other part that is run over.
    TLayoutVerdict covers = verdict(TLayoutFault::Covers, TPagePart::FacingMark);
    covers.fault->other = TPagePart::ReturnText;
    EXPECT_EQ(LayoutFaultText("A", covers, 0), "The envelope definition \"A\" does not fit: the facing "
                                               "identification mark runs over the return address.");
    EXPECT_EQ(
        LayoutFaultText("Blank", verdict(TLayoutFault::NoPaper, TPagePart::Destination), 0),
        "The envelope definition \"Blank\" has no paper size: choose a paper, or give a custom size, in "
        "the envelope definitions manager.");
    // A verdict without a fault gives an empty string.
    EXPECT_EQ(LayoutFaultText("Fits", TLayoutVerdict{}, 0), QString());
}
