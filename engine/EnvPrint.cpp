/*
 * A modal envelope print dialog, with the integer and range checks it applies before printing. The
 * caller fills the public fields (options, copies, pages, range, the address list and the envelope
 * callbacks), calls Execute, then reads the fields back. Prepare copies the fields into the
 * widgets with Updating set, so the slots ignore what those changes trigger. TakeResults copies
 * the edited values out only when the dialog is accepted. The range buttons, the From/To edits and
 * the address check list change the selection in PrintList at once, and the checks and the count
 * are then redrawn from it.
 */
#include "engine/EnvPrint.h"

#include "engine/PrintAddresses.h"
#include "foundation/QmPrinter.h"
#include "foundation/QmWindows.h"
#include "platform/GuardedSlot.h"
#include "platform/HelpService.h"
#include "platform/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

// Accepts surrounding blanks, one leading sign and then decimal digits only: " +42 " gives 42,
// while "", "-", "1.5" and "1e3" fail. Value is written only on success, so a caller can preset a
// fallback.
bool TextToInteger(const QString &Text, int &Value)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return false;
    int i = 0;
    if (t.at(0) == QLatin1Char('-') || t.at(0) == QLatin1Char('+'))
        i = 1;
    // A lone sign has no digits and fails.
    if (i == t.size())
        return false;
    // Only ASCII digits pass after the sign; any other character fails the whole text.
    for (int k = i; k < t.size(); ++k) {
        if (t.at(k) < QLatin1Char('0') || t.at(k) > QLatin1Char('9'))
            return false;
    }
    // Digits that overflow int, such as "99999999999", fail here and leave Value as it was.
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (!ok)
        return false;
    Value = v;
    return true;
}

// Checks in order and stops at the first failure: the three texts must be integers, copies must
// lie within MinCopies..MaxCopies, and then the range must lie within MinPage..MaxPage. A check
// that passes every step keeps its Outcome untouched, which PrintBtnClick reads as Ok.
TPrintValuesCheck CheckPrintValues(const QString &Copies, const QString &From, const QString &To, int MinPage,
                                   int MaxPage)
{
    TPrintValuesCheck check;
    // Texts and targets run in step, so the message quotes the first text that failed, and the
    // targets after it stay unset.
    const QString *texts[] = {&Copies, &From, &To};
    int *targets[] = {&check.Copies, &check.From, &check.To};
    for (int i = 0; i < 3; ++i) {
        if (!TextToInteger(*texts[i], *targets[i])) {
            check.Outcome = TPrintValuesCheck::NotAnInteger;
            check.Message = QStringLiteral("'%1' is not a valid integer value").arg(*texts[i]);
            return check;
        }
    }
    if (check.Copies < TDlgEnvelopePrint::MinCopies || check.Copies > TDlgEnvelopePrint::MaxCopies) {
        check.Outcome = TPrintValuesCheck::CopiesOutOfRange;
        check.Message = QStringLiteral("You selected %1 copies, but only %2 to %3 can be printed.")
                            .arg(check.Copies)
                            .arg(TDlgEnvelopePrint::MinCopies)
                            .arg(TDlgEnvelopePrint::MaxCopies);
        return check;
    }
    // A range whose From lies after its To passes: it selects nothing.
    if (check.From >= MinPage && check.To <= MaxPage)
        return check;
    // Only the outer ends are compared: with pages 1 to 10, From 0 or To 11 lands here.
    check.Outcome = TPrintValuesCheck::RangeOutOfBounds;
    check.Message = QStringLiteral("You can only print from page %1 to page %2.").arg(MinPage).arg(MaxPage);
    return check;
}

// The & marks S as the access key. The count appears only when some address is selected, so 3
// gives "&Selected addresses (3)".
QString SelectedAddressesCaption(int Count)
{
    if (Count > 0)
        return QStringLiteral("&Selected addresses (%1)").arg(Count);
    return QStringLiteral("&Selected addresses");
}

// Builds the widgets and layout and connects the slots. The caller's field values reach the
// widgets only when Prepare runs.
TDlgEnvelopePrint::TDlgEnvelopePrint(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Print Envelope"));
    SetHelpContext(this, 20139);
    // Opened again, it comes back where it was left, not lower by its title bar.
    KeepPlace(this);

    GroupBoxEnvelope = new QGroupBox(QStringLiteral("Envelope"), this);
    EditEnvelope = new QLineEdit(GroupBoxEnvelope);
    EditEnvelope->setReadOnly(true);
    EditEnvelope->setToolTip(
        QStringLiteral("This is the type of envelope to print on.  Click the Setup button to change it."));
    SetHelpContext(EditEnvelope, 20140);
    EditPrinter = new QLineEdit(GroupBoxEnvelope);
    EditPrinter->setReadOnly(true);
    EditPrinter->setToolTip(QStringLiteral(
        "This is the printer selected for the envelope.  Click the Setup button to change it."));
    SetHelpContext(EditPrinter, 20141);
    SetupBtn = new QPushButton(QStringLiteral("Setup"), GroupBoxEnvelope);
    SetupBtn->setToolTip(QStringLiteral("Click here to define the envelope size and other printer settings"));
    SetHelpContext(SetupBtn, 20150);
    // Print alone is the default button, so Enter prints rather than pressing Setup or Help.
    SetupBtn->setAutoDefault(false);
    HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
    HelpBtn->setAutoDefault(false);
    auto *envelopeLayout = new QGridLayout(GroupBoxEnvelope);
    envelopeLayout->addWidget(EditEnvelope, 0, 0, 1, 2);
    envelopeLayout->addWidget(SetupBtn, 0, 2);
    envelopeLayout->addWidget(new QLabel(QStringLiteral("Printer"), GroupBoxEnvelope), 1, 0);
    envelopeLayout->addWidget(EditPrinter, 1, 1, 1, 2);

    GroupBoxPages = new QGroupBox(QStringLiteral("Address Selection"), this);
    RadioButtonAll = new QRadioButton(QStringLiteral("&All"), GroupBoxPages);
    RadioButtonAll->setToolTip(QStringLiteral("Select this option to print all pages."));
    SetHelpContext(RadioButtonAll, 20142);
    RadioButtonAll->setChecked(true);
    RadioButtonFromTo = new QRadioButton(QStringLiteral("&From:"), GroupBoxPages);
    RadioButtonFromTo->setToolTip(QStringLiteral("Select this option to print a range of pages."));
    SetHelpContext(RadioButtonFromTo, 20143);
    EditFrom = new QLineEdit(QStringLiteral("1"), GroupBoxPages);
    EditFrom->setToolTip(QStringLiteral("First page to print."));
    SetHelpContext(EditFrom, 20144);
    LabelTo = new QLabel(QStringLiteral("to:"), GroupBoxPages);
    EditTo = new QLineEdit(QStringLiteral("1"), GroupBoxPages);
    EditTo->setToolTip(QStringLiteral("Last page to print."));
    SetHelpContext(EditTo, 20145);
    // Starts without a count; UpdateSelectionCount sets one.
    RadioButtonSelection = new QRadioButton(SelectedAddressesCaption(0), GroupBoxPages);
    RadioButtonSelection->setToolTip(
        QStringLiteral("Select this option to print only the selected addresses."));
    SetHelpContext(RadioButtonSelection, 20146);
    RadioButtonNone = new QRadioButton(QStringLiteral("&None"), GroupBoxPages);
    RadioButtonNone->setToolTip(QStringLiteral("Select this option to clear the list of Selected Addresses"));
    SetHelpContext(RadioButtonNone, 20147);
    // One group holds the four buttons, so exactly one range choice is on at a time.
    m_rangeGroup = new QButtonGroup(this);
    for (QRadioButton *b : {RadioButtonAll, RadioButtonFromTo, RadioButtonSelection, RadioButtonNone})
        m_rangeGroup->addButton(b);
    auto *pagesLayout = new QGridLayout(GroupBoxPages);
    pagesLayout->addWidget(RadioButtonAll, 0, 0, 1, 4);
    pagesLayout->addWidget(RadioButtonFromTo, 1, 0);
    pagesLayout->addWidget(EditFrom, 1, 1);
    pagesLayout->addWidget(LabelTo, 1, 2);
    pagesLayout->addWidget(EditTo, 1, 3);
    pagesLayout->addWidget(RadioButtonSelection, 2, 0, 1, 4);
    pagesLayout->addWidget(RadioButtonNone, 3, 0, 1, 4);

    GroupBoxCopies = new QGroupBox(QStringLiteral("Options"), this);
    EditCopies = new QLineEdit(QStringLiteral("1"), GroupBoxCopies);
    EditCopies->setToolTip(QStringLiteral("This is the number of copies of the envelope to print."));
    SetHelpContext(EditCopies, 20148);
    UpDownCopiesUp = new QToolButton(GroupBoxCopies);
    UpDownCopiesUp->setArrowType(Qt::UpArrow);
    UpDownCopiesDown = new QToolButton(GroupBoxCopies);
    UpDownCopiesDown->setArrowType(Qt::DownArrow);
    // Steps from the text's value, or from 1 when the text is no integer, so "abc" steps up to 2.
    // The result never drops below MinCopies, and the upper limit is left to CheckPrintValues.
    const auto step = [this](int delta) {
        int value = 1;
        TextToInteger(EditCopies->text(), value);
        EditCopies->setText(QString::number(std::max(MinCopies, value + delta)));
    };
    ConnectGuarded(UpDownCopiesUp, &QToolButton::clicked, this, [step] { step(1); });
    ConnectGuarded(UpDownCopiesDown, &QToolButton::clicked, this, [step] { step(-1); });
    CheckBoxTest = new QCheckBox(QStringLiteral("Test envelope"), GroupBoxCopies);
    CheckBoxTest->setToolTip(QStringLiteral(
        "Check this box to print a border around the outside of the envelope to check your printer setup."));
    SetHelpContext(CheckBoxTest, 20149);
    auto *copiesLayout = new QGridLayout(GroupBoxCopies);
    copiesLayout->addWidget(new QLabel(QStringLiteral("Number of copies:"), GroupBoxCopies), 0, 0);
    copiesLayout->addWidget(EditCopies, 0, 1);
    auto *spin = new QVBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(UpDownCopiesUp);
    spin->addWidget(UpDownCopiesDown);
    copiesLayout->addLayout(spin, 0, 2);
    copiesLayout->addWidget(CheckBoxTest, 1, 0, 1, 3);

    GroupBoxList = new QGroupBox(QStringLiteral("List of Selected Addresses"), this);
    CheckListBoxAddresses = new QListWidget(GroupBoxList);
    CheckListBoxAddresses->setToolTip(QStringLiteral("Use this box to select the addresses to print."));
    SetHelpContext(CheckListBoxAddresses, 20151);
    (new QVBoxLayout(GroupBoxList))->addWidget(CheckListBoxAddresses);

    PrintBtn = new QPushButton(QStringLiteral("Print"), this);
    PrintBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setAutoDefault(false);

    auto *left = new QVBoxLayout;
    left->addWidget(GroupBoxEnvelope);
    left->addWidget(GroupBoxPages);
    left->addWidget(GroupBoxCopies);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PrintBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(GroupBoxList, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(buttons);

    ConnectGuarded(PrintBtn, &QPushButton::clicked, this, &TDlgEnvelopePrint::PrintBtnClick);
    ConnectGuarded(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(SetupBtn, &QPushButton::clicked, this, &TDlgEnvelopePrint::SetupBtnClick);
    ConnectHelpButton(HelpBtn, this);
    ConnectGuarded(RadioButtonAll, &QRadioButton::clicked, this, &TDlgEnvelopePrint::RadioButtonAllClick);
    ConnectGuarded(RadioButtonNone, &QRadioButton::clicked, this, &TDlgEnvelopePrint::RadioButtonNoneClick);
    ConnectGuarded(RadioButtonFromTo, &QRadioButton::clicked, this,
                   &TDlgEnvelopePrint::RadioButtonFromToClick);
    // Typing in either page edit switches to From and applies the range at once.
    ConnectGuarded(EditFrom, &QLineEdit::textChanged, this, &TDlgEnvelopePrint::EditFromToChange);
    ConnectGuarded(EditTo, &QLineEdit::textChanged, this, &TDlgEnvelopePrint::EditFromToChange);
    // Fires when the user ticks a row; the code that sets checks itself blocks this signal.
    ConnectGuarded(CheckListBoxAddresses, &QListWidget::itemChanged, this,
                   &TDlgEnvelopePrint::CheckListBoxAddressesClickCheck);
}

TDlgEnvelopePrint::~TDlgEnvelopePrint() = default;

void TDlgEnvelopePrint::Prepare()
{
    // Updating stays set while the fields are copied in. setText on the page edits emits
    // textChanged, which would otherwise switch to From and reselect addresses.
    Updating = true;
    // Options are bit flags: poSelection enables the Selected button, and poPageNums enables From,
    // its edits and None.
    RadioButtonSelection->setEnabled(Options & poSelection);
    const bool pages = Options & poPageNums;
    for (QWidget *w :
         {static_cast<QWidget *>(RadioButtonFromTo), static_cast<QWidget *>(RadioButtonNone),
          static_cast<QWidget *>(LabelTo), static_cast<QWidget *>(EditFrom), static_cast<QWidget *>(EditTo)})
        w->setEnabled(pages);
    EditCopies->setText(QString::number(Copies));
    EditFrom->setText(QString::number(FromPage));
    EditTo->setText(QString::number(ToPage));
    // The test box starts cleared at every opening. PrintRange 1 means Selected, 2 means From, and
    // any other value means All.
    CheckBoxTest->setChecked(false);
    if (PrintRange == 1)
        RadioButtonSelection->setChecked(true);
    else if (PrintRange == 2)
        RadioButtonFromTo->setChecked(true);
    else
        RadioButtonAll->setChecked(true);
    UpdateEnvelopeInfo();
    Updating = false;
}

// Runs only after an accepted exec, when PrintBtnClick has already checked the three texts. With
// None on, PrintRange keeps the value it had.
void TDlgEnvelopePrint::TakeResults()
{
    TextToInteger(EditCopies->text(), Copies);
    TextToInteger(EditFrom->text(), FromPage);
    TextToInteger(EditTo->text(), ToPage);
    TestEnvelope = CheckBoxTest->isChecked();
    if (RadioButtonAll->isChecked())
        PrintRange = 0;
    else if (RadioButtonSelection->isChecked())
        PrintRange = 1;
    else if (RadioButtonFromTo->isChecked())
        PrintRange = 2;
}

// Returns false on Cancel, with every field as the caller left it.
bool TDlgEnvelopePrint::Execute()
{
    Prepare();
    if (exec() != QDialog::Accepted)
        return false;
    TakeResults();
    return true;
}

// Rebuilds the rows unchecked with itemChanged blocked, so filling the list does not switch to
// Selected. UpdateSelectionCount then sets the checks from PrintList.
void TDlgEnvelopePrint::SetAddressCaptions(const QStringList &Captions)
{
    const QSignalBlocker block(CheckListBoxAddresses);
    CheckListBoxAddresses->clear();
    for (const QString &caption : Captions) {
        auto *item = new QListWidgetItem(caption, CheckListBoxAddresses);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// Redraws each row's check from PrintList and counts the selected rows; rows past the end of
// PrintList show unchecked and are not counted. The blocker keeps these changes from re-entering
// CheckListBoxAddressesClickCheck.
void TDlgEnvelopePrint::UpdateSelectionCount()
{
    int n = 0;
    {
        const QSignalBlocker block(CheckListBoxAddresses);
        for (int i = CheckListBoxAddresses->count() - 1; i >= 0; --i) {
            const bool selected = PrintList && i < PrintList->Count() && PrintList->GetAddress(i).Selected;
            CheckListBoxAddresses->item(i)->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
            if (selected)
                ++n;
        }
    }
    RadioButtonSelection->setText(SelectedAddressesCaption(n));
}

// Either callback may be unset, which shows an empty text. The printer name appears only while
// there is a current envelope.
void TDlgEnvelopePrint::UpdateEnvelopeInfo()
{
    EditEnvelope->setText(EnvelopeName ? EnvelopeName() : QString());
    const bool hasEnvelope = HasCurrentEnvelope && HasCurrentEnvelope();
    EditPrinter->setText(hasEnvelope && PrinterInstance() ? PrinterInstance()->GetDeviceName() : QString());
}

// On any failure the dialog stays open behind the error box so the text can be corrected. All
// three texts are checked whichever range button is on.
void TDlgEnvelopePrint::PrintBtnClick()
{
    const TPrintValuesCheck check =
        CheckPrintValues(EditCopies->text(), EditFrom->text(), EditTo->text(), MinPage, MaxPage);
    if (check.Outcome == TPrintValuesCheck::Ok) {
        accept();
        return;
    }
    MessageDlg(check.Message, TMsgDlgType::Error, mbOK, 0);
}

// Runs the envelope manager through the callback, then shows the envelope and printer it left
// current.
void TDlgEnvelopePrint::SetupBtnClick()
{
    if (Updating)
        return;
    if (OpenEnvelopeManager)
        OpenEnvelopeManager();
    UpdateEnvelopeInfo();
}

// All and None change the selection in PrintList itself, and the checks are then redrawn from it.
void TDlgEnvelopePrint::RadioButtonAllClick()
{
    if (Updating || !PrintList)
        return;
    PrintList->SelectAll(true);
    UpdateSelectionCount();
}

void TDlgEnvelopePrint::RadioButtonNoneClick()
{
    if (Updating || !PrintList)
        return;
    PrintList->SelectAll(false);
    UpdateSelectionCount();
}

// The edits are 1-based and the list is 0-based, so From 3 to 5 selects indexes 2 to 4. A text
// that is no integer counts as 0 and passes -1.
void TDlgEnvelopePrint::RadioButtonFromToClick()
{
    if (Updating || !PrintList)
        return;
    int from = 0;
    int to = 0;
    if (!TextToInteger(EditFrom->text(), from))
        from = 0;
    if (!TextToInteger(EditTo->text(), to))
        to = 0;
    PrintList->SelectRange(from - 1, to - 1);
    UpdateSelectionCount();
}

// Each change of either text, even a partly typed one, makes From the choice and applies it.
void TDlgEnvelopePrint::EditFromToChange()
{
    if (Updating)
        return;
    RadioButtonFromTo->setChecked(true);
    RadioButtonFromToClick();
}

// Ticking a row turns Selected on and enables it even when the caller's Options lacked
// poSelection, and that bit stays set in Options. Every row's state goes to PrintList, and the
// checks are then redrawn from what it holds.
void TDlgEnvelopePrint::CheckListBoxAddressesClickCheck()
{
    if (Updating || !PrintList)
        return;
    Options |= poSelection;
    RadioButtonSelection->setEnabled(true);
    RadioButtonSelection->setChecked(true);
    QList<bool> checked;
    for (int i = 0; i < CheckListBoxAddresses->count(); ++i)
        checked << (CheckListBoxAddresses->item(i)->checkState() == Qt::Checked);
    PrintList->SelectChecked(checked);
    UpdateSelectionCount();
}

bool TDlgEnvelopePrint::event(QEvent *Event)
{
    // Each activation (after Setup, after an error box) shows the current
    // envelope and printer; copies and the test box are set only by Prepare.
    if (Event->type() == QEvent::WindowActivate && !Updating)
        UpdateEnvelopeInfo();
    else if (Event->type() == QEvent::EnterWhatsThisMode) {
        // Returning true keeps QDialog from handling the event itself; ShowHelpFor shows this
        // dialog's help instead.
        ShowHelpFor(this);
        return true;
    }
    return QDialog::event(Event);
}

namespace {
// The one shared dialog, which keeps its field values and its place between prints.
TDlgEnvelopePrint *envelopePrintDialog = nullptr;
}

TDlgEnvelopePrint *GetEnvelopePrintDialog()
{
    // Made on first use without a parent, so it lives until FreeEnvelopePrintDialog.
    if (!envelopePrintDialog)
        envelopePrintDialog = new TDlgEnvelopePrint;
    return envelopePrintDialog;
}

void FreeEnvelopePrintDialog()
{
    delete envelopePrintDialog;
    // Reset so that a later GetEnvelopePrintDialog makes a new dialog instead of returning the
    // freed one.
    envelopePrintDialog = nullptr;
}
