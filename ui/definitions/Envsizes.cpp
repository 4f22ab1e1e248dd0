/*
 * A window lists the envelope definitions held by a DefinitionStore and lets the user add, rename,
 * delete, make default, set up and reset them, with a TEnvelopePages tab widget for the current
 * definition above and a TEnvelopeSample drawing below. Buttons change the store, and the store's
 * listChanged and currentChanged signals redraw the list, titles, button states and pages through
 * showList and showCurrent. A new definition passes through initialiseNew, then storeNew inside
 * one ini batch, then selection by pointer. Execute shows the window with exec, and closing it by
 * any route saves the placement and the list in done.
 */
#include "ui/definitions/Envsizes.h"

#include "engine/DefinitionStore.h"
#include "engine/PreferenceStore.h"
#include "foundation/QmComboBox.h"
#include "foundation/QmIniFile.h"
#include "foundation/QmPrinter.h"
#include "foundation/QmStrings.h"
#include "foundation/QmWindows.h"
#include "platform/Exception.h"
#include "platform/GuardedSlot.h"
#include "platform/HelpService.h"
#include "platform/MessageService.h"
#include "ui/Artwork.h"
#include "ui/StoreList.h"
#include "ui/definitions/EnvsizesPages.h"
#include "ui/definitions/EnvsizesSample.h"
#include "ui/definitions/Newenvl.h"
#include "ui/definitions/SendPrinterInfo.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <array>

// Set by the constructor to the newest window and cleared by the destructor only while it still
// points at that window, so destroying an older window leaves a newer one's pointer in place.
TDlgEnvelopeSizes *DlgEnvelopeSizes = nullptr;

namespace {

// Ini section under which the window's position and size are saved by done and restored by the
// constructor.
const QString placementSection = QStringLiteral("EnvelopeSizesWindow");

// Builds a group box title such as Setup for "Name"; the description goes through DoubleAmpersands
// first so that an ampersand in it is shown rather than taken as a mnemonic.
QString quotedCaption(const QString &lead, const QString &description)
{
    QString doubled;
    DoubleAmpersands(description, doubled);
    return lead + QStringLiteral(" \"") + doubled + QLatin1Char('"');
}

// Every list button is built alike; auto-default is off so that Enter goes to OK, the window's
// default button, rather than to whichever button has focus.
QPushButton *button(const QString &caption, const QString &hint, int help, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    SetHelpContext(b, help);
    return b;
}

} // namespace

TDlgEnvelopeSizes::TDlgEnvelopeSizes(DefinitionStore &Store, QWidget *parent)
    : QDialog(parent), m_store(Store)
{
    DlgEnvelopeSizes = this;
    setWindowTitle(QStringLiteral("Envelope Definitions"));
    buildControls();
    // 710 by 620 unless the layout's minimum hint is larger in either direction; a saved placement
    // loaded next overrides both.
    resize(QSize(710, 620).expandedTo(minimumSizeHint()));
    LoadFormPlacement(this, placementSection);
    m_sample->SetRulerScale(EnvelopePreferences().Measure());
    LoadSampleStamp();
    // New preferences: another stamp price, another unit of measure.
    ConnectGuarded(&Preferences(), &PreferenceStore::changed, this, [this] {
        LoadSampleStamp();
        m_sample->SetRulerScale(EnvelopePreferences().Measure());
        ShowEnvelopeDetails();
    });
    // A change to the list only repaints the list; a change of current definition also refreshes
    // the titles, buttons and pages.
    ConnectGuarded(&m_store, &DefinitionStore::listChanged, this, &TDlgEnvelopeSizes::showList);
    ConnectGuarded(&m_store, &DefinitionStore::currentChanged, this, &TDlgEnvelopeSizes::showCurrent);
    // Fills everything once for the definition that is current when the window is built.
    showCurrent();
    SetHelpContext(this, 20096);
}

TDlgEnvelopeSizes::~TDlgEnvelopeSizes()
{
    if (DlgEnvelopeSizes == this)
        DlgEnvelopeSizes = nullptr;
}

// Builds the widget tree once; every widget and layout is given a parent, so the dialog deletes
// them with itself.
void TDlgEnvelopeSizes::buildControls()
{
    m_groupBoxEnvelopes = new QGroupBox(QStringLiteral("Envelopes"), this);
    m_listEnvelopes = new QListWidget(m_groupBoxEnvelopes);
    m_listEnvelopes->setToolTip(QStringLiteral("This is the list of envelopes that you can choose from."));
    m_listEnvelopes->setUniformItemSizes(true);
    // The pages decide the top half's height; the list takes what there is.
    m_listEnvelopes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    SetHelpContext(m_listEnvelopes, 20104);
    // Key releases on the list and mouse releases on its viewport reach eventFilter, which turns
    // them into a selection in the store.
    m_listEnvelopes->installEventFilter(this);
    m_listEnvelopes->viewport()->installEventFilter(this);

    m_addBtn = button(QStringLiteral("Add"), QStringLiteral("Click here to add a new envelope to the list."),
                      20097, m_groupBoxEnvelopes);
    m_renameBtn = button(QStringLiteral("Rename"),
                         QStringLiteral("Click here to change the description for the highlighted envelope."),
                         20098, m_groupBoxEnvelopes);
    m_deleteBtn =
        button(QStringLiteral("Delete"), QStringLiteral("Click here to remove the highlighted envelope."),
               20099, m_groupBoxEnvelopes);
    m_defaultBtn = button(QStringLiteral("Default"),
                          QStringLiteral("Click here to define the highlighed envelope as the default."),
                          20100, m_groupBoxEnvelopes);
    m_setupBtn = button(QStringLiteral("Setup"),
                        QStringLiteral("Click here to define the envelope size and other printer settings."),
                        20101, m_groupBoxEnvelopes);
    m_resetBtn = button(QStringLiteral("Reset"),
                        QStringLiteral("Click here to reset the envelope indents to their default values."),
                        20102, m_groupBoxEnvelopes);
    ConnectGuarded(m_addBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    ConnectGuarded(m_renameBtn, &QPushButton::clicked, this, [this] { RenameBtnClick(); });
    ConnectGuarded(m_deleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    ConnectGuarded(m_defaultBtn, &QPushButton::clicked, this, [this] { DefaultBtnClick(); });
    ConnectGuarded(m_setupBtn, &QPushButton::clicked, this, [this] { SetupBtnClick(); });
    ConnectGuarded(m_resetBtn, &QPushButton::clicked, this, [this] { ResetBtnClick(); });

    // Two rows of three: Add, Rename, Delete above Default, Setup, Reset.
    auto *listButtons = new QGridLayout;
    listButtons->addWidget(m_addBtn, 0, 0);
    listButtons->addWidget(m_renameBtn, 0, 1);
    listButtons->addWidget(m_deleteBtn, 0, 2);
    listButtons->addWidget(m_defaultBtn, 1, 0);
    listButtons->addWidget(m_setupBtn, 1, 1);
    listButtons->addWidget(m_resetBtn, 1, 2);
    auto *envelopesLayout = new QVBoxLayout(m_groupBoxEnvelopes);
    envelopesLayout->addWidget(m_listEnvelopes);
    envelopesLayout->addLayout(listButtons);

    m_groupBoxDetails = new QGroupBox(this);
    SetHelpContext(m_groupBoxDetails, 20105);
    m_pages = new TEnvelopePages(m_store, m_groupBoxDetails);
    // A double click or context action on a printer grid runs the same path as the Setup button.
    m_pages->OnSetup = [this] { SetupBtnClick(); };
    auto *detailsLayout = new QVBoxLayout(m_groupBoxDetails);
    detailsLayout->addWidget(m_pages);

    // Two fifths for the list, the rest for the pages; the top half as high as the
    // pages need to show their rows whole, 244 pixels at least.
    auto *top = new QHBoxLayout;
    top->addWidget(m_groupBoxEnvelopes, 2);
    top->addWidget(m_groupBoxDetails, 3);
    auto *topWidget = new QWidget(this);
    topWidget->setLayout(top);
    // A fixed vertical policy keeps the top half at its height, so the sample below takes all of
    // the window's extra height.
    topWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    topWidget->setMinimumHeight(244);
    top->setContentsMargins(0, 0, 0, 0);

    m_groupBoxDemo = new QGroupBox(this);
    SetHelpContext(m_groupBoxDemo, 20114);
    m_sample = new TEnvelopeSample(m_store, m_groupBoxDemo);
    (new QVBoxLayout(m_groupBoxDemo))->addWidget(m_sample);
    // Pages and sample stay in step through these two hooks: refilling the indents lays the sample
    // out again, and a drop on the sample refills the indents grid.
    m_pages->OnIndentsFilled = [this] { m_sample->LayoutEnvelopeSample(); };
    m_sample->OnDropped = [this] { m_pages->FillIndentsGrid(); };

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setDefault(true);
    ConnectGuarded(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
    m_btnHelp = new QPushButton(QStringLiteral("Help"), this);
    m_btnHelp->setAutoDefault(false);
    ConnectHelpButton(m_btnHelp, this);
    m_sendIniBtn =
        button(QStringLiteral("Send"),
               QStringLiteral("Click here to send your envelope configuration to Morvane Software via the "
                              "internet so that your printer can be better supported."),
               20103, this);
    // Sends the whole list of definitions, not only the current one.
    ConnectGuarded(m_sendIniBtn, &QPushButton::clicked, this, [this] { SendPrinterInfo(m_store.List()); });

    auto *column = new QVBoxLayout;
    column->addWidget(m_btnOK);
    column->addWidget(m_btnHelp);
    column->addWidget(m_sendIniBtn);
    // The stretch keeps OK, Help and Send together at the top of their column.
    column->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_groupBoxDemo, 1);
    bottom->addLayout(column);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);

    auto *main = new QVBoxLayout(this);
    main->addWidget(topWidget);
    main->addLayout(bottom, 1);
    main->addWidget(m_statusBar);
}

void TDlgEnvelopeSizes::showList()
{
    const TDescribedList<TEnvelopeData> &list = m_store.List();
    // While set, listClicked ignores any call, so rebuilding the rows is never taken as the user
    // choosing one.
    m_refilling = true;
    // The last argument tells, for each row, whether its printer is unavailable.
    ShowStoreList(*m_listEnvelopes, list.Descriptions(), list.DefaultIndex(), m_store.CurrentIndex(),
                  [&list](int i) { return !list.Object(i)->PrinterAvailable; });
    m_refilling = false;
}

void TDlgEnvelopeSizes::showCurrent()
{
    // Any message left by Setup concerns the previous definition, so it is cleared first.
    m_statusBar->clearMessage();
    showList();
    ShowEnvelopeDetails();
}

void TDlgEnvelopeSizes::ShowEnvelopeDetails()
{
    const TDescribedList<TEnvelopeData> &list = m_store.List();
    const int i = m_store.CurrentIndex();
    const bool hasItems = !list.IsEmpty();
    // Usable needs a non-empty list, a current envelope and an index inside the list; otherwise
    // the titles are blank and Rename, Default, Setup and Reset are disabled.
    const bool usable = hasItems && m_store.HasCurrentEnvelope() && list.ValidIndex(i);
    if (usable) {
        m_groupBoxDetails->setTitle(quotedCaption(QStringLiteral("Setup for"), list.Description(i)));
        m_groupBoxDemo->setTitle(quotedCaption(QStringLiteral("Sample Layout for"), list.Description(i)));
    } else {
        m_groupBoxDetails->setTitle(QString());
        m_groupBoxDemo->setTitle(QString());
    }
    m_renameBtn->setEnabled(usable);
    m_defaultBtn->setEnabled(usable);
    m_setupBtn->setEnabled(usable);
    m_resetBtn->setEnabled(usable);
    // Delete depends only on there being rows; DeleteBtnClick itself ignores an invalid current
    // index.
    m_deleteBtn->setEnabled(hasItems);
    fillPages();
}

void TDlgEnvelopeSizes::fillPages()
{
    // Order matters: the printer grid before the indents, whose refill ends by laying out the
    // sample again.
    m_pages->FillPrinterSetupGrid();
    m_pages->FillIndentsGrid();
    m_pages->FillEnvelopeSizePage();
}

// Fills a new definition from the new-envelope dialog's choices: type 1 calls InitForLetter,
// otherwise a model index of 0 or below calls InitForEnvelope10 and a positive one imports that
// model. An Exception from any step, including the chosen printer failing its check, is shown and
// gives false, and the caller then adds nothing.
bool TDlgEnvelopeSizes::initialiseNew(TEnvelopeData &data, int printerIndex, int modelIndex, int envelopeType)
{
    try {
        EnvelopePrinter().SetPrinterIndex(printerIndex);
        // Without its printer a definition would have no paper to be laid out on.
        EnvelopePrinter().CheckChosenPrinter();
        if (envelopeType == 1)
            data.InitForLetter(false);
        else if (modelIndex <= 0)
            data.InitForEnvelope10(false);
        else
            data.ImportDefaultEnvelope(modelIndex);
        return true;
    } catch (const Exception &error) {
        MessageDlg(error.Message(), TMsgDlgType::Error, mbOK, 0);
        return false;
    }
}

void TDlgEnvelopeSizes::AddBtnClick()
{
    TDlgNewEnvelopeSize *dialog = GetNewEnvelopeSizeDialog();
    // Cancelling adds nothing; only after both the dialog and initialisation succeed is the
    // definition added, stored and opened in Setup.
    if (dialog->ExecuteAddEnvelope(true, QStringLiteral("<enter envelope name here>")) != QDialog::Accepted)
        return;
    auto data = std::make_unique<TEnvelopeData>();
    if (!initialiseNew(*data, dialog->SelectedPrinterIndex(), dialog->SelectedModelIndex(),
                       dialog->EnvelopeType()))
        return;
    // Ownership moves into the store; the raw pointer is kept to find the definition's index
    // afterwards.
    TEnvelopeData *added = data.get();
    m_store.Add(dialog->Description(), std::move(data));
    // Only a definition imported from a model keeps its layout; a letter or a plain envelope has
    // it reset once the paper is stored. Type 0 with model 3 gives fromModel true and no reset;
    // type 1 with model 3 gives false and a reset.
    const bool fromModel = dialog->SelectedModelIndex() > 0 && dialog->EnvelopeType() != 1;
    storeNew(*added, !fromModel);
    // Definitions another window stored may have come in ahead of it.
    m_store.SelectEnvelope(m_store.List().IndexOf(added));
    // Opens the printer settings for the definition just added, which is now current.
    SetupBtnClick();
}

void TDlgEnvelopeSizes::storeNew(TEnvelopeData &added, bool resetLayout)
{
    // One rewrite of the file: the setup goes under the definition's key name,
    // and the list, written last, holds what the setup filled in.
    // What another window stored comes in first, before the numbers are given out.
    TIniUpdate batch(*IniFile);
    m_store.MergeStoredList();
    m_store.NameEntries();
    added.SavePrinterSetup();
    // The fold lines of a letter follow the stored paper, known only now.
    if (resetLayout)
        added.ResetLayout();
    m_store.SaveEnvelopeList(false);
    // Reached only when every step above returned without throwing.
    batch.Commit();
}

void TDlgEnvelopeSizes::RenameBtnClick()
{
    const TDescribedList<TEnvelopeData> &list = m_store.List();
    const int i = m_store.CurrentIndex();
    if (!list.ValidIndex(i))
        return;
    TDlgNewEnvelopeSize *dialog = GetNewEnvelopeSizeDialog();
    // The dialog opens showing the current name and the full printer name.
    if (dialog->ExecuteRenameEnvelope(list.Description(i), list.Object(i)->FullPrinterName)
        != QDialog::Accepted)
        return;
    // The index Rename returns is selected, so the renamed definition stays current wherever it
    // now lies in the list.
    m_store.SelectEnvelope(m_store.Rename(i, dialog->Description()));
    m_store.SaveEnvelopeList();
}

void TDlgEnvelopeSizes::DeleteBtnClick()
{
    const int i = m_store.CurrentIndex();
    if (!m_store.List().ValidIndex(i))
        return;
    if (MessageDlg(QStringLiteral("Do you want to delete envelope \"%1\"").arg(m_store.List().Description(i)),
                   TMsgDlgType::Confirmation, mbYes | mbNo, 20096)
        != mrYes)
        return;
    // The list is saved at once, not only when the window closes.
    m_store.Delete(i);
    m_store.SaveEnvelopeList();
}

void TDlgEnvelopeSizes::DefaultBtnClick()
{
    const int i = m_store.CurrentIndex();
    // Only the default index changes here; done saves it when the window closes.
    if (m_store.List().ValidIndex(i))
        m_store.SetDefaultIndex(i);
}

// False for no current envelope or a cancelled printer dialog; true only after the confirmed
// settings are saved into the definition.
bool TDlgEnvelopeSizes::runSetup()
{
    TEnvelopeData *current = m_store.CurrentEnvelope();
    if (!current)
        return false;
    // The settings count only when the user confirms them; a cancelled dialog
    // leaves the definition as it was.
    if (!EnvelopePrinter().EditDocumentProperties())
        return false;
    current->SavePrinterSetup();
    return true;
}

void TDlgEnvelopeSizes::SetupBtnClick()
{
    TEnvelopePrinter &printer = EnvelopePrinter();
    // Paper size code, width, length and orientation, captured before and after the printer dialog
    // and compared element by element.
    const auto paper = [&printer] {
        return std::array{printer.GetPaperSize(), printer.GetDevModePaperWidth(),
                          printer.GetDevModePaperLength(), printer.GetOrientation()};
    };
    const auto before = paper();
    bool confirmed = false;
    try {
        confirmed = runSetup();
    } catch (const Exception &error) {
        // An exception counts as not confirmed: the pages are refilled and the indents keep their
        // values.
        MessageDlg(error.Message(), TMsgDlgType::Error, mbOK, 0);
    }
    if (!confirmed) {
        fillPages();
        return;
    }
    // The distances belong to the paper as it lies: another paper or orientation
    // needs the defaults, anything else keeps what the user typed.
    if (paper() != before) {
        // ResetBtnClick also refills the pages.
        ResetBtnClick();
        m_statusBar->showMessage(QStringLiteral(
            "The paper or its orientation changed: the envelope indents are reset to their defaults."));
    } else {
        fillPages();
        m_statusBar->showMessage(
            QStringLiteral("The paper and its orientation are unchanged: the envelope indents are kept."));
    }
}

void TDlgEnvelopeSizes::ResetBtnClick()
{
    // Without a current envelope only the pages are refilled.
    if (TEnvelopeData *current = m_store.CurrentEnvelope())
        current->ResetLayout();
    fillPages();
}

// Used when no definitions exist: the new one becomes the default as well as current. Returns
// false, adding nothing, only when initialiseNew fails.
bool TDlgEnvelopeSizes::CreateFirstEnvelope()
{
    MessageDlg(
        QStringLiteral("No envelopes have been defined yet. You will be prompted to choose the printer "
                       "settings for a #10 business envelope to get started. You will be able to add "
                       "additional envelopes later."),
        TMsgDlgType::Information, mbOK, 20018);
    TDlgNewEnvelopeSize *dialog = GetNewEnvelopeSizeDialog();
    // There is no Cancel: the user leaves with a definition whatever the result.
    dialog->ExecuteAddEnvelope(false, QStringLiteral("#10 Business"));
    auto data = std::make_unique<TEnvelopeData>();
    if (!initialiseNew(*data, dialog->SelectedPrinterIndex(), dialog->SelectedModelIndex(),
                       dialog->EnvelopeType()))
        return false;
    TEnvelopeData *added = data.get();
    const int idx = m_store.Add(dialog->Description(), std::move(data));
    // Set before storeNew, so its list save holds the new default.
    m_store.SetDefaultIndex(idx);
    const bool fromModel = dialog->SelectedModelIndex() > 0 && dialog->EnvelopeType() != 1;
    storeNew(*added, !fromModel);
    m_store.SelectEnvelope(m_store.List().IndexOf(added));
    return true;
}

int TDlgEnvelopeSizes::Execute(bool RunSetup)
{
    // Refreshes from the store, runs Setup first when asked, then blocks in exec until the window
    // closes and returns its result.
    showCurrent();
    if (RunSetup)
        SetupBtnClick();
    return exec();
}

void TDlgEnvelopeSizes::listClicked()
{
    if (m_refilling)
        return;
    // The list row is taken as the store index.
    m_store.SelectEnvelope(m_listEnvelopes->currentRow());
}

bool TDlgEnvelopeSizes::eventFilter(QObject *watched, QEvent *event)
{
    // Key and mouse releases arrive after the row has moved, so arrows and clicks both select; the
    // event is always passed on to QDialog's filter.
    if ((watched == m_listEnvelopes && event->type() == QEvent::KeyRelease)
        || (watched == m_listEnvelopes->viewport() && event->type() == QEvent::MouseButtonRelease))
        listClicked();
    return QDialog::eventFilter(watched, event);
}

void TDlgEnvelopeSizes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The preferences may have changed since the last showing.
    m_sample->SetRulerScale(EnvelopePreferences().Measure());
    LoadSampleStamp();
    ShowEnvelopeDetails();
}

void TDlgEnvelopeSizes::LoadSampleStamp()
{
    // The picture index is StampPrice minus 37, never below 0: a price of 40 picks picture 3, a
    // price of 30 picture 0.
    m_sample->LoadSampleStamp(StampPicture(std::max(0, Preferences().Values().StampPrice - 37)));
}

void TDlgEnvelopeSizes::done(int result)
{
    // OK, Escape and the close box all end in done, so the placement is saved whichever way the
    // window closes.
    SaveFormPlacement(this, placementSection);
    // The window has no Cancel: a new default and edited pages are stored as it
    // closes, not only at exit. A failure is shown and the window still closes.
    RunGuarded([this] { m_store.SaveEnvelopeList(); });
    QDialog::done(result);
}
