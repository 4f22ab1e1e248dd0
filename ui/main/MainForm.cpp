/*
 * Main window of an envelope-printing program. It holds three rich-edit boxes (return address,
 * destination and attention) and combos for the envelope definition and return address, and keeps
 * them in step with the definition and return-address stores through their signals. The
 * constructor builds the controls, restores the saved placement and preferences, and registers
 * itself as the envelope preferences and return-address environment; the destructor undoes these
 * registrations. The command line is acted on once, at the first activation or first show.
 * Printing runs through PrintEnvelope, which counts running requests and checks the layout before
 * and after its dialog; outside requests such as dropped files wait in a queue until no print,
 * other request or modal dialog is active.
 */
#include "ui/main/MainForm.h"

#include "engine/DefinitionStore.h"
#include "engine/DescribedList.h"
#include "engine/EnvDim.h"
#include "engine/EnvDocument.h"
#include "engine/EnvPrint.h"
#include "engine/LayoutFit.h"
#include "engine/PrintAddresses.h"
#include "engine/RetAddr.h"
#include "engine/ReturnAddressStore.h"
#include "foundation/ColorBox.h"
#include "foundation/FontComboBox.h"
#include "foundation/QmComboBox.h"
#include "foundation/QmIniFile.h"
#include "foundation/QmPrinter.h"
#include "foundation/QmRichEdit.h"
#include "foundation/QmShortcut.h"
#include "foundation/QmStrings.h"
#include "foundation/QmWindows.h"
#include "platform/FileDialogService.h"
#include "platform/FileNames.h"
#include "platform/FontCheck.h"
#include "platform/GuardedSlot.h"
#include "platform/HelpService.h"
#include "platform/MessageService.h"
#include "platform/RichEdit.h"
#include "ui/Artwork.h"
#include "ui/main/Oldfiles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include <cstdio>

// The single main window, set by the constructor; the destructor clears it only while it still
// points at this window.
TFormStampMain *FormStampMain = nullptr;

namespace {

// Section of the registry ini from which the destination and attention boxes read their default
// text attributes.
const QString kEnvelopeFont = QStringLiteral("EnvelopeFont");
const QString kPrintTitle = QStringLiteral("Plikora Envelope");

// A size of zero or less becomes 10 and a colour of 0 becomes an invalid QColor; each true flag
// ORs in its style bit, so Bold and Underline give Bold|Underline. Consistent is set to All so
// that every attribute counts as set.
TTextAttributes TextAttributesOf(const TFontAttributes &Font)
{
    TTextAttributes a;
    a.Name = Font.Name;
    a.Size = Font.Size > 0 ? Font.Size : 10;
    a.Color = Font.Color == 0 ? QColor() : ColorFromWindows(Font.Color);
    a.Style = (Font.Bold ? unsigned(RichStyle::Bold) : 0u) | (Font.Italic ? unsigned(RichStyle::Italic) : 0u)
              | (Font.Underline ? unsigned(RichStyle::Underline) : 0u)
              | (Font.Strikeout ? unsigned(RichStyle::StrikeOut) : 0u);
    a.Consistent = unsigned(RichConsistent::All);
    return a;
}

} // namespace

// What the envelope definitions and return addresses read of the preferences.
class TFormStampMain::PreferenceReader : public TEnvelopePreferences, public TReturnAddressEnvironment
{
public:
    // The form owns this reader through m_preferences, so the reference never outlives the form,
    // and the destructor unregisters the reader first.
    explicit PreferenceReader(TFormStampMain &Form) : m_form(Form) {}
    int Measure() const override { return Prefs().Measure; }
    bool PostalMargins() const override { return Prefs().PostalMargins; }
    bool FacingMark() const override { return Prefs().FacingMark; }
    // Uses the screen the window is on, else the primary screen, else 96. A logical resolution of
    // 119.6 dpi is rounded to 120.
    int ScreenPixelsPerInch() const override
    {
        const QScreen *screen = m_form.screen() ? m_form.screen() : QGuiApplication::primaryScreen();
        return screen ? qRound(screen->logicalDotsPerInch()) : 96;
    }

private:
    TFormStampMain &m_form;
};

TFormStampMain::TFormStampMain(DefinitionStore &Definitions, ReturnAddressStore &ReturnAddresses,
                               TMainFormHooks Hooks, TWindowOpeners Openers, QWidget *parent)
    : QMainWindow(parent), m_definitions(Definitions), m_returnAddresses(ReturnAddresses),
      m_hooks(std::move(Hooks)), m_openers(std::move(Openers)),
      m_preferences(std::make_unique<PreferenceReader>(*this))
{
    FormStampMain = this;
    setObjectName(QStringLiteral("FormStampMain"));
    SetCaption();
    setWindowIcon(ProgramIcon());
    resize(720, 480);
    // The parsed command line is kept until FormActivate acts on it once.
    m_commandLine = ::ParseCommandLine();
    // The default print job hands the list to its own PrintEnvelopes with the openers' print
    // status form; PrintEnvelope calls whatever m_printJob holds, and treats an empty one as
    // printed.
    m_printJob = [this](TAddressPrintList &List, int Copies, bool Test, TReturnAddress *ReturnAddress,
                        TEnvelopeData *Envelope, const QString &Title, int BarCodePlacement, bool TriFold) {
        return List.PrintEnvelopes(Copies, Test, ReturnAddress, Envelope, Title, BarCodePlacement, TriFold,
                                   m_openers.GetPrintStatusForm());
    };

    CreateActions();
    CreatePanel();
    CreateBarControls();
    CreateMenus();
    CreateToolBars();
    SetUpKeyboard();
    SetToolbarLeader(this);

    // The printer object starts on the system's default printer.
    if (TZambPrinter *printer = PrinterInstance())
        printer->SetPrinterIndex(-1);
    // The print list reads its addresses from the three boxes; PrintEnvelope and LayoutRefused
    // both work on it.
    PrintList = std::make_unique<TAddressPrintList>(RichEditDestination, RichEditReturn, RichEditAttention);
    // The definitions manager warns of what these texts would print off the envelope.
    m_definitions.LayoutProblem = [this](const TEnvelopeData &Envelope, const QString &Name) {
        // No printer, or no print list yet or any more, reports no problem. A separate list with
        // every address selected is checked, so PrintList's own selection is left alone.
        TZambPrinter *printer = PrinterInstance();
        if (!printer || !PrintList)
            return QString();
        TAddressPrintList all(RichEditDestination, RichEditReturn, RichEditAttention);
        all.Refresh(false);
        all.SelectAll(true);
        return LayoutFaultText(Name,
                               all.CheckLayout(*printer, m_returnAddresses.CurrentReturnAddress(), Envelope,
                                               Prefs().PrintBarCode, Prefs().FacingMark),
                               Prefs().Measure);
    };
    // ActiveBox uses the indexes of eventFilter's box lookup: 0 return, 1 destination, 2
    // attention.
    FontSizeTyped = false;
    ActiveBox = 1;
    RichEditDestination->Clear();

    // Whether placements were saved must be known before they are loaded, because the first-size
    // decision at the end depends on it.
    const bool placed = RegIni && RegIni->SectionExists(QStringLiteral("MainWindow"));
    const bool toolbarsPlaced = RegIni && RegIni->SectionExists(QStringLiteral("MainWindowFileToolBar"));
    LoadFormPlacement(this, QStringLiteral("MainWindow"));
    LoadToolbarLayout();
    setAcceptDrops(true);

    // The stored contact folder identifiers are read from their own section; missing keys leave
    // them empty.
    if (RegIni) {
        ContactFolderID.EntryID =
            RegIni->ReadString(QStringLiteral("Outlook"), QStringLiteral("ContactFolderEntryID"), {});
        ContactFolderID.StoreID =
            RegIni->ReadString(QStringLiteral("Outlook"), QStringLiteral("ContactFolderStoreID"), {});
    }
    // Connected before Load, so a change signal raised while loading already reaches
    // ApplyPreferences.
    ConnectGuarded(&Preferences(), &PreferenceStore::changed, this, &TFormStampMain::ApplyPreferences);
    Preferences().Load();

    // Recent files go into the File menu at FileOldFileBreak, each opening through
    // FileOpenOldClick; the save and open histories are brought into line with the same list.
    if (OldFileList) {
        OldFileList->UpdateMenu(
            MenuFile, FileOldFileBreak, [this](QAction *a) { FileOpenOldClick(a); }, this);
        OldFileList->UpdateOtherList(m_saveHistory);
        OldFileList->UpdateOtherList(m_openHistory);
    }
    ApplyEnvelopeFont(*RichEditDestination);
    ApplyEnvelopeFont(*RichEditAttention);
    PurgeEnvelopeIniSections();
    SetHelpContexts();
    UpdateStampImage();

    // Both interfaces point into m_preferences; the destructor sets them back to null before the
    // reader is freed.
    SetEnvelopePreferences(m_preferences.get());
    SetReturnAddressEnvironment(m_preferences.get());
    // From here on, every store change refills or repositions the combos; a change of current
    // return address also refills the return box and its picture.
    ConnectGuarded(&m_definitions, &DefinitionStore::listChanged, this, &TFormStampMain::RefillEnvelopeCombo);
    ConnectGuarded(&m_definitions, &DefinitionStore::currentChanged, this, [this] {
        SetComboItemIndex(ComboBoxEnvelope, m_definitions.CurrentIndex());
        ApplyPaperWidths();
    });
    ConnectGuarded(&m_returnAddresses, &ReturnAddressStore::listChanged, this,
                   &TFormStampMain::RefillReturnAddressCombo);
    ConnectGuarded(&m_returnAddresses, &ReturnAddressStore::currentChanged, this, [this] {
        SetComboItemIndex(ComboBoxReturnAddress, m_returnAddresses.CurrentIndex());
        FillReturnBox();
        ApplyReturnAddress();
    });
    ConnectGuarded(&m_returnAddresses, &ReturnAddressStore::currentEdited, this, [this] {
        FillReturnBox();
        ApplyReturnAddress();
    });
    // Filled explicitly, because store signals raised before these connections were made would be
    // missed.
    RefillEnvelopeCombo();
    RefillReturnAddressCombo();
    ApplyReturnAddress();
    // Filtering the whole application lets eventFilter suppress tooltips everywhere and follow
    // focus and keys inside the boxes, including their viewports.
    qApp->installEventFilter(this);
    RichEditDestinationChange();
    // The first box to take the keys.
    RichEditDestination->setFocus();
    // The lists are filled now, and so the toolbars as wide as they will show.
    if (!placed) {
        // The first size is taken only when no placement was saved; the default toolbar
        // arrangement is used only when neither the window nor the toolbars were saved.
        resize(FirstSize());
        if (!toolbarsPlaced)
            DefaultToolbarArrangement();
    }
}

TFormStampMain::~TFormStampMain()
{
    // Exceptions from saving are swallowed, since a destructor must not throw.
    try {
        SaveWindowState();
    } catch (const std::exception &) {
        // Closing the window has said it already.
    }
    // The registrations and the layout callback are removed before the stores can call back into a
    // form that is going away; PrintList is released while the boxes it refers to still exist.
    if (ToolbarLeader() == this)
        SetToolbarLeader(nullptr);
    SetReturnAddressEnvironment(nullptr);
    SetEnvelopePreferences(nullptr);
    m_definitions.LayoutProblem = nullptr;
    PrintList.reset();
    if (FormStampMain == this)
        FormStampMain = nullptr;
}

void TFormStampMain::ApplyPreferences()
{
    // Each preference is pushed to the controls: ShowBorders picks the boxes' frame and ShowFonts
    // picks font samples or names in the font combo. Turning hints off also hides a tooltip
    // already on screen.
    const TPreferences &p = Prefs();
    ApplyEnvelopeColor();
    for (RichEdit *box : {RichEditDestination, RichEditReturn, RichEditAttention})
        box->setFrameShape(p.ShowBorders ? QFrame::StyledPanel : QFrame::NoFrame);
    FontComboBox->SetShowStyle(p.ShowFonts ? ssFontSample : ssFontName);
    UpdateStampImage();
    if (!p.ShowHints)
        QToolTip::hideText();
    // The bar code's place and the colours may have changed.
    RichEditDestinationChange();
    FormResize();
    PanelEnvelope->update();
}

bool TFormStampMain::event(QEvent *Event)
{
    // Activation is handled on the next pass of the event loop, once the activation itself has
    // finished.
    if (Event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, &TFormStampMain::FormActivate);
    else if (Event->type() == QEvent::ApplicationPaletteChange && ToolBarOptions) {
        // The desktop's palette changed (once the window is built): the envelope and its preview follow.
        ApplyEnvelopeColor();
        RichEditDestinationChange();
    } else if (Event->type() == QEvent::StatusTip) {
        // The hint goes into its panel only; the status bar's own message would cover all three.
        StatusPanels[2]->setText(QLatin1Char(' ') + static_cast<QStatusTipEvent *>(Event)->tip());
        // Returning true keeps QMainWindow from also putting the tip into the status bar message.
        return true;
    }
    return QMainWindow::event(Event);
}

void TFormStampMain::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    // Only the first show queues these; later shows just pass through.
    if (m_shown)
        return;
    m_shown = true;
    QTimer::singleShot(0, this, &TFormStampMain::FormShow);
    // A desktop that does not activate new windows still gets the command line acted on.
    QTimer::singleShot(0, this, [this] {
        // Whichever comes first, activation or this fallback, sets m_commandLineDone, so the
        // command line runs only once.
        if (!m_commandLineDone)
            FormActivate();
    });
}

void TFormStampMain::FormActivate()
{
    // The first call loads the fonts and acts on the command line. Later activations reload the
    // font list, except while a print request runs.
    if (!m_commandLineDone) {
        m_commandLineDone = true;
        FontComboBox->LoadFonts();
        ProcessCommandLine();
        return;
    }
    if (!PrintRequestRunning())
        FontComboBox->LoadFonts();
}

void TFormStampMain::FormShow()
{
    // Runs once, on the program's first run: if the openers report that a first envelope was
    // created, the envelope sizes manager opens.
    if (!FirstRun)
        return;
    FirstRun = false;
    if (m_openers.CreateFirstEnvelope())
        m_openers.ExecuteEnvelopeSizes(true);
}

void TFormStampMain::ProcessCommandLine()
{
    // cmOpen opens the file in the window. cmPrint opens and prints it, then closes. Any other
    // mode does nothing.
    switch (m_commandLine.Mode) {
    case cmOpen: OpenEnvelopeFile(this, m_commandLine.FileName, false); break;
    case cmPrint:
        // A file that cannot be opened prints nothing; the program closes all the same,
        // and its exit status tells a script that nothing was printed.
        m_commandLineResult = 1;
        // Whatever fails on the way has been said; the program ends all the same.
        RunGuarded([this] {
            if (OpenEnvelopeFile(this, m_commandLine.FileName, true)
                && PrintForCommandLine() == TPrintOutcome::Printed)
                m_commandLineResult = 0;
        });
        // The close is queued so that it runs after this method and the activation that called it
        // have returned; it goes through closeEvent like any other close.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    default: break;
    }
}

bool TFormStampMain::IsEnvelopeModified() const
{
    // The attention box counts only when its text is saved or an attention line is present. A
    // modified attention box beside a destination without letters still reports unmodified.
    bool modified = RichEditDestination->Modified();
    if (Prefs().SaveAttention || HasAttentionLine)
        modified = modified || RichEditAttention->Modified();
    // Nothing but blanks, digits and signs is not worth a question.
    return modified && RichEditDestination->HasLetter();
}

bool TFormStampMain::QueryDiscard()
{
    // Returns true when the caller may discard the text: nothing worth saving, a completed save,
    // or No. Cancel, or closing the box, returns false.
    if (!IsEnvelopeModified())
        return true;
    const QString name = FileName.isEmpty() ? QStringLiteral("Untitled") : FileName;
    switch (MessageDlg(QStringLiteral("Save changes to envelope file \"%1\"?").arg(name),
                       TMsgDlgType::Confirmation, mbYesNoCancel, 0)) {
    case mrYes:
        // Only a save that happened lets the caller go on.
        return ActionFileSaveExecute();
    case mrNo: return true;
    default: return false;
    }
}

void TFormStampMain::closeEvent(QCloseEvent *Event)
{
    // A close is refused while a print request runs or when the save question is cancelled.
    if (PrintRequestRunning() || !QueryDiscard()) {
        Event->ignore();
        return;
    }
    try {
        SaveWindowState();
    } catch (const std::exception &e) {
        // The program closes all the same.
        ShowException(e);
    }
    // The help system is told to quit along with the window.
    HelpService().WinHelp(HELP_QUIT, 0);
    Event->accept();
}

void TFormStampMain::SaveWindowState()
{
    // Without the registry ini, no window state is written.
    if (!RegIni)
        return;
    SaveFormPlacement(this, QStringLiteral("MainWindow"));
    SaveToolbarLayout();
}

void TFormStampMain::PurgeEnvelopeIniSections()
{
    // Removes the printer-setup sections that no stored envelope definition refers to.
    if (!IniFile)
        return;
    QStringList sections;
    IniFile->ReadSections(sections);
    QStringList purge;
    for (const QString &s : sections) {
        // Every section whose first six characters are "IniId_" is a candidate.
        if (s.left(6) == QLatin1String("IniId_"))
            purge << s;
    }
    const QString envelopes = QStringLiteral("Envelopes");
    // The setups of every stored definition stay, whatever the list's count says.
    for (const int k : StoredEntryNumbers(*IniFile, envelopes, QStringLiteral("Envelope"),
                                          QStringLiteral("Envelope"), QStringLiteral("_FullPrinterName"))) {
        // Stops early once every candidate has been claimed.
        if (purge.isEmpty())
            break;
        const int id = IniFile->ReadInteger(envelopes, QStringLiteral("Envelope%1_IniId").arg(k), 0);
        // A definition with id 0 owns no setup section.
        if (id == 0)
            continue;
        // A definition with id 7 keeps every section whose name starts with "IniId_7".
        const QString prefix = QStringLiteral("IniId_%1").arg(id);
        purge.removeIf([&](const QString &s) { return s.startsWith(prefix); });
    }
    // Nothing is written when nothing is to be purged.
    if (purge.isEmpty())
        return;
    // All erasures go into one update and are committed together.
    TIniUpdate update(*IniFile);
    for (const QString &s : purge)
        IniFile->EraseSection(s);
    update.Commit();
}

void TFormStampMain::SetHelpContexts()
{
    // Links widgets and actions to their help context numbers; actions carry theirs as the dynamic
    // property "helpContext".
    SetHelpContext(this, 20020);
    SetHelpContext(MenuHelp, 9990);
    SetHelpContext(RichEditReturn, 20022);
    SetHelpContext(RichEditDestination, 20023);
    SetHelpContext(RichEditAttention, 20024);
    SetHelpContext(MenuFile, 20031);
    SetHelpContext(MenuEdit, 20032);
    SetHelpContext(MenuFormat, 20033);
    SetHelpContext(ToolBarFile, 20034);
    SetHelpContext(ToolBarSelection, 20043);
    SetHelpContext(ComboBoxReturnAddress, 20045);
    SetHelpContext(ComboBoxEnvelope, 20047);
    SetHelpContext(ToolBarEdit, 20048);
    SetHelpContext(ToolBarFormat, 20060);
    SetHelpContext(FontComboBox, 20064);
    SetHelpContext(ComboBoxFontSize, 20065);
    SetHelpContext(ColorBoxFont, 20066);
    SetHelpContext(ToolBarOptions, 20067);
    const QList<QPair<QAction *, int>> actions = {
        {ActionFileNew, 20035},
        {ActionFileOpen, 20036},
        {ActionFileSave, 20037},
        {ActionFileSaveAs, 20038},
        {ActionFilePrintEnvelope, 20039},
        {ActionFileClose, 20040},
        {ActionFileExit, 20042},
        {ActionFormatReturnAddresses, 20044},
        {ActionFormatEnvelopes, 20046},
        {ActionEditUndo, 20049},
        {ActionEditCut, 20050},
        {ActionEditCopy, 20051},
        {ActionEditPaste, 20052},
        {ActionHelpMain, 20068},
        {ActionFileImportOutlook, 20041},
        {ActionEditPasteAsNew, 20053},
        {ActionEditPasteAsText, 20054},
        {ActionEditDelete, 20055},
        {ActionEditSelectAll, 20056},
        {ActionEditClear, 20057},
        {ActionEditLookup, 20058},
        {ActionEditFind, 20059},
        {ActionFormatBold, 20061},
        {ActionFormatItalics, 20062},
        {ActionFormatUnderline, 20063},
        {ActionFormatOptions, 20069},
        {ActionFormatCustomizeToolbar, 20070},
        {HelpLicense, 9991},
        {HelpOverview, 9992},
        {HelpWarranty, 9996},
        {HelpInstallation, 9997},
    };
    for (const auto &[action, context] : actions)
        action->setProperty("helpContext", context);
}

void TFormStampMain::ApplyEnvelopeFont(RichEdit &Box) const
{
    // Without the registry ini, the box keeps the default attributes it already has.
    if (!RegIni)
        return;
    TFontAttributes font;
    RegIni->ReadTextAttributes(kEnvelopeFont, font);
    Box.SetDefAttributes(TextAttributesOf(font));
}

bool TFormStampMain::eventFilter(QObject *Watched, QEvent *Event)
{
    // The "ShowHints" preference: no pop-up hints anywhere in the program.
    if (Event->type() == QEvent::ToolTip && !Prefs().ShowHints)
        return true;
    // Panel resizes start a relayout; the event then goes on as usual.
    if (Watched == PanelEnvelope) {
        // The layout's own moves do not start it again.
        if (Event->type() == QEvent::Resize && !Resizing)
            FormResize();
        return QMainWindow::eventFilter(Watched, Event);
    }
    // A double-click on the return-address picture opens the return-address manager, and the label
    // gets nothing more of that click.
    if (Watched == ImageReturnAddress && Event->type() == QEvent::MouseButtonDblClick) {
        ActionFormatReturnAddresses->trigger();
        return true;
    }
    // Clicking or focusing either combo first takes the focus away from the rich-edit boxes.
    if ((Watched == ComboBoxEnvelope || Watched == ComboBoxReturnAddress)
        && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::FocusIn)) {
        RichEditFocusNone();
        return QMainWindow::eventFilter(Watched, Event);
    }
    // Mouse and drag events go to a box's viewport, so both the box and its viewport map to its
    // index: 0 return, 1 destination, 2 attention.
    const auto boxOf = [this](QObject *o) -> int {
        for (int i = 0; i < 3; ++i) {
            RichEdit *box = i == 0 ? RichEditReturn : i == 1 ? RichEditDestination : RichEditAttention;
            if (box && (o == box || o == box->viewport()))
                return i;
        }
        return -1;
    };
    const int box = boxOf(Watched);
    if (box >= 0) {
        switch (Event->type()) {
        case QEvent::FocusIn:
            // The box that gets the focus becomes the one that the edit and format menus act on.
            ActiveBox = box;
            UpdateMenu();
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            // The window's commands win over the box's own keys (Ctrl+A saves as); a
            // disabled command's key does nothing.
            const QKeySequence key(static_cast<QKeyEvent *>(Event)->keyCombination());
            // Ignoring a ShortcutOverride leaves the key to Qt's shortcut system, and returning
            // true keeps the box from seeing the key at all.
            for (QAction *action : m_shortcutActions) {
                if (action->shortcut() == key) {
                    Event->ignore();
                    return true;
                }
            }
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDropEvent *>(Event);
            // URL drags over a box are accepted here, and a drop is handed to dropEvent, so files
            // dropped on a box are treated like files dropped on the window.
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(Event);
            if (drop->mimeData()->hasUrls()) {
                dropEvent(drop);
                return true;
            }
            break;
        }
        default: break;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TFormStampMain::dragEnterEvent(QDragEnterEvent *Event)
{
    // Only drags that carry URLs are accepted by the window.
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TFormStampMain::dropEvent(QDropEvent *Event)
{
    // Only local files are kept; other URLs are dropped silently.
    QStringList files;
    for (const QUrl &url : Event->mimeData()->urls()) {
        if (url.isLocalFile())
            files << LocalFileName(url);
    }
    Event->acceptProposedAction();
    // Opening waits until the drop event has returned and then goes through the request queue, so
    // it waits while a print or a modal dialog is active.
    if (!files.isEmpty())
        QTimer::singleShot(0, this,
                           [this, files] { RunOutsideRequest([this, files] { DropFiles(files); }); });
}

void TFormStampMain::DropFiles(const QStringList &Files)
{
    if (Files.isEmpty())
        return;
    // Only the first file is opened, after a notice when there were several and the question about
    // unsaved changes.
    show();
    if (Files.size() > 1)
        MessageDlg(QStringLiteral("%1 files were selected, but Plikora will only open the first one.")
                       .arg(Files.size()),
                   TMsgDlgType::Information, mbOK, 20016);
    const QString name = Files.first();
    if (QueryDiscard())
        OpenEnvelopeFile(this, name, false);
    // The window is brought forward, since the drop may have come from another program's window.
    activateWindow();
    raise();
}

// Current definition and return address ---------------------------------------

void TFormStampMain::ComboBoxEnvelopeChange()
{
    // When envelopes are remembered in files, another choice marks the open file modified so that
    // the choice is saved; an unnamed envelope is not marked.
    m_definitions.SelectEnvelope(ComboBoxEnvelope->currentIndex());
    if (Prefs().RememberEnvelope && !FileName.isEmpty()) {
        RichEditDestination->SetModified(true);
        UpdateMenu();
    }
}

void TFormStampMain::ComboBoxReturnAddressChange()
{
    // Same as the envelope combo, under the RememberReturnAddress preference.
    m_returnAddresses.SelectReturnAddress(ComboBoxReturnAddress->currentIndex());
    if (Prefs().RememberReturnAddress && !FileName.isEmpty()) {
        RichEditDestination->SetModified(true);
        UpdateMenu();
    }
}

void TFormStampMain::RefillEnvelopeCombo()
{
    // Signals are blocked while the combo is emptied and refilled, so the passing indexes are not
    // reported as choices.
    const QSignalBlocker block(ComboBoxEnvelope);
    ComboBoxEnvelope->clear();
    ComboBoxEnvelope->addItems(m_definitions.List().Descriptions());
    SetComboItemIndex(ComboBoxEnvelope, m_definitions.CurrentIndex());
}

void TFormStampMain::RefillReturnAddressCombo()
{
    {
        // The blocker's scope ends before FillReturnBox, which touches only the rich-edit box.
        const QSignalBlocker block(ComboBoxReturnAddress);
        ComboBoxReturnAddress->clear();
        ComboBoxReturnAddress->addItems(m_returnAddresses.List().Descriptions());
        SetComboItemIndex(ComboBoxReturnAddress, m_returnAddresses.CurrentIndex());
    }
    FillReturnBox();
}

void TFormStampMain::FillReturnBox()
{
    const TReturnAddress *address = m_returnAddresses.CurrentReturnAddress();
    // With no current return address, the box is left empty and unmodified.
    if (!address) {
        RichEditReturn->Clear();
        RichEditReturn->SetModified(false);
        return;
    }
    StringsToRichEdit(*RichEditReturn, address->Lines());
}

void TFormStampMain::ApplyReturnAddress()
{
    if (TReturnAddress *address = m_returnAddresses.CurrentReturnAddress()) {
        // Frames of an animated picture arrive as changes of the picture. Each
        // address keeps its handler; only the current one's picture is shown.
        TPicture *picture = &address->Picture();
        // The handler lives on in the picture, so it holds the form only through a QPointer and
        // does nothing once the form is gone.
        QPointer<TFormStampMain> form(this);
        picture->OnChange = [form, picture](TPersistent *) {
            if (!form || form->m_returnPictureQueued)
                return;
            const TReturnAddress *current = form->m_returnAddresses.CurrentReturnAddress();
            if (!current || &current->Picture() != picture)
                return;
            // The flag merges a burst of changes into one redraw: three frames that arrive before
            // the timer fires cause a single ShowReturnPicture.
            form->m_returnPictureQueued = true;
            QTimer::singleShot(0, form, [form] {
                form->m_returnPictureQueued = false;
                form->ShowReturnPicture();
            });
        };
    }
    // The picture, layout, error line and menus are brought up to date even when there is no
    // current address.
    ShowReturnPicture();
    FormResize();
    ReportReturnPictureError();
    UpdateMenu();
}

void TFormStampMain::ReportReturnPictureError()
{
    const TReturnAddress *address = m_returnAddresses.CurrentReturnAddress();
    if (!address || address->LoadError().isEmpty()) {
        // A refusal still on the status line is old news once the picture is good.
        if (!m_reportedPictureError.isEmpty()
            && StatusPanels[2]->text()
                   == QLatin1Char(' ') + m_reportedPictureError.section(QLatin1Char('\n'), 1))
            StatusPanels[2]->setText(QStringLiteral(" "));
        m_reportedPictureError.clear();
        return;
    }
    // Once for each picture that fails, not on every refresh.
    const QString report = address->GraphicFile() + QLatin1Char('\n') + address->LoadError();
    if (report == m_reportedPictureError)
        return;
    m_reportedPictureError = report;
    // The error names the file.
    StatusPanels[2]->setText(QLatin1Char(' ') + address->LoadError());
}

void TFormStampMain::ShowReturnPicture()
{
    const TReturnAddress *address = m_returnAddresses.CurrentReturnAddress();
    TGraphic *graphic = address ? address->Picture().Graphic() : nullptr;
    // Shown only when the file exists and a non-empty graphic is loaded; otherwise the label is
    // hidden.
    if (address && address->FileExists() && graphic && !graphic->Empty()) {
        // Each side is at least 1 pixel, so a picture that reports a width of 0 gets a 1-pixel
        // column instead of a null pixmap.
        const QSize size(std::max(1, address->GraphicWidthPixels()),
                         std::max(1, address->GraphicHeightPixels()));
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // Drawn onto a transparent pixmap at its own pixel size, and the label is fixed to that
        // size.
        graphic->Draw(painter, QRect(QPoint(0, 0), size));
        painter.end();
        ImageReturnAddress->setFixedSize(size);
        ImageReturnAddress->setPixmap(pixmap);
        ImageReturnAddress->show();
    } else {
        ImageReturnAddress->hide();
    }
}

// Print requests ----------------------------------------------------------------

void TFormStampMain::EnablePrintControls(bool Enabled)
{
    // The stamp image and both print commands are the ways to start a print, and all are switched
    // together.
    ImageStamp->setEnabled(Enabled);
    ActionFilePrintEnvelopeNow->setEnabled(Enabled);
    ActionFilePrintEnvelope->setEnabled(Enabled);
}

TPrintOutcome TFormStampMain::PrintEnvelope(bool PrintNow)
{
    // A second request during a print is turned down at once.
    if (PrintRequestRunning())
        return TPrintOutcome::NotPrinted;
    ++m_printRequests;
    // Finish's destructor runs on every return and on an exception: it restores the controls,
    // lowers the count and runs queued outside requests once the stack has unwound.
    struct Finish
    {
        TFormStampMain *Form;
        ~Finish()
        {
            Form->TestEnvelope = false;
            Form->EnablePrintControls(true);
            --Form->m_printRequests;
            Form->UpdateMenu();
            QTimer::singleShot(0, Form, &TFormStampMain::RunQueuedRequests);
        }
    } finish{this};
    EnablePrintControls(false);

    // A print service that was down may be back, and printers come and go.
    m_definitions.RefreshPrinters();
    // The chosen envelope's printer could not be looked up: say why, not that there is no envelope.
    if (!m_definitions.HasCurrentEnvelope() && m_definitions.CurrentIndex() >= 0) {
        // A printer that is gone or failed to open has said so as it was looked up.
        if (EnvelopePrinter().PrintServiceDown()) {
            const TEnvelopeData *envelope = m_definitions.List().Object(m_definitions.CurrentIndex());
            MessageDlg(QStringLiteral("The print service is not running, so the printer \"%1\" cannot be "
                                      "reached. Start the print service, then print again.")
                           .arg(envelope->FullPrinterName),
                       TMsgDlgType::Error, mbOK, 0);
        }
        return TPrintOutcome::NotPrinted;
    }

    // First check, made with the return and attention texts only, before any dialog opens.
    if (LayoutRefused(false))
        return TPrintOutcome::NotPrinted;

    TDlgEnvelopePrint *dialog = GetEnvelopePrintDialog();
    // The dialog asks for the envelope name and availability when it needs them, so changes made
    // through its manager show.
    dialog->EnvelopeName = [this] { return ComboBoxEnvelope->currentText(); };
    dialog->HasCurrentEnvelope = [this] { return m_definitions.HasCurrentEnvelope(); };
    dialog->OpenEnvelopeManager = [this] { m_openers.ExecuteEnvelopeSizes(false); };
    dialog->Copies = 1;
    PrintList->Refresh(false);
    dialog->Options = poWarning;
    // Page numbers are offered only for more than one address; three addresses give pages 1 to 3.
    if (PrintList->Count() > 1) {
        dialog->Options |= poPageNums;
        dialog->MinPage = 1;
        dialog->FromPage = 1;
        dialog->MaxPage = PrintList->Count();
        dialog->ToPage = PrintList->Count();
    }
    dialog->PrintList = PrintList.get();
    QStringList captions;
    PrintList->GetCaptions(captions);
    dialog->SetAddressCaptions(captions);
    // Without a selection every address prints. With one, the -1 turns the list's address numbers
    // into indexes: a caret in address 2 and a selection ending in address 3 select indexes 1 to
    // 2.
    if (RichEditDestination->SelLength() < 1) {
        dialog->PrintRange = 0;
        PrintList->SelectAll(true);
    } else {
        dialog->Options |= poSelection;
        dialog->PrintRange = 1;
        PrintList->SelectRange(PrintList->CaretAddress() - 1, PrintList->SelEndAddress() - 1);
    }
    dialog->UpdateSelectionCount();
    // PrintNow skips the dialog and prints with the values set above, such as one copy.
    if (!PrintNow && !dialog->Execute())
        return TPrintOutcome::Cancelled;
    // The dialog's Setup may have changed the definition; the addresses to print are known now.
    if (LayoutRefused(true))
        return TPrintOutcome::NotPrinted;
    // A test envelope can be asked for only through the dialog.
    TestEnvelope = PrintNow ? false : dialog->TestEnvelope;
    if (!m_printJob)
        return TPrintOutcome::Printed;
    TPrintOutcome outcome = TPrintOutcome::NotPrinted;
    try {
        // The outcome comes from the job; an exception counts as not printed after it has been
        // shown.
        outcome = m_printJob(*PrintList, dialog->Copies, TestEnvelope,
                             m_returnAddresses.CurrentReturnAddress(), m_definitions.CurrentEnvelope(),
                             kPrintTitle, Prefs().PrintBarCode, Prefs().PrintTriFoldLines);
    } catch (const std::exception &e) {
        // A refused job says so here, whoever asked: the person at the window, a script or
        // the command line, which then ends.
        ShowException(e);
        return TPrintOutcome::NotPrinted;
    }
    if (outcome == TPrintOutcome::Cancelled)
        StatusPanels[2]->setText(QStringLiteral(" Printing was cancelled."));
    return outcome;
}

TPrintOutcome TFormStampMain::PrintForCommandLine()
{
    // The flag is set only for this call and restored on return, which makes LayoutRefused store
    // its refusal instead of showing a box.
    const QScopedValueRollback forCaller(m_printForCaller, true);
    m_printRefusal.clear();
    const TPrintOutcome outcome = PrintEnvelope(false);
    if (!m_printRefusal.isEmpty()) {
        // A refusal always goes to standard error; only a no-paper fault is also shown in a box.
        std::fprintf(stderr, "%s\n", qUtf8Printable(m_printRefusal));
        if (m_printRefusalNoPaper)
            MessageDlg(m_printRefusal, TMsgDlgType::Error, mbOK, 0);
    }
    return outcome;
}

bool TFormStampMain::LayoutRefused(bool WithTexts)
{
    // With no envelope or no printer there is nothing to check, and printing is not refused here.
    const TEnvelopeData *envelope = m_definitions.CurrentEnvelope();
    TZambPrinter *printer = PrinterInstance();
    if (!envelope || !printer)
        return false;
    QString tooMuch;
    // Once the addresses are chosen, too many of them is a refusal in itself and skips the layout
    // check.
    if (WithTexts)
        tooMuch = PrintList->TooMuchToPrint();
    TLayoutVerdict verdict;
    if (tooMuch.isEmpty()) {
        // Before the addresses are chosen the page is drawn without them.
        const TAddressPrintList withoutAddresses(nullptr, RichEditReturn, RichEditAttention);
        // Before the dialog, a list without a destination box is checked; after it, the real print
        // list.
        verdict = (WithTexts ? *PrintList : withoutAddresses)
                      .CheckLayout(*printer, m_returnAddresses.CurrentReturnAddress(), *envelope,
                                   Prefs().PrintBarCode, Prefs().FacingMark);
        if (!verdict.fault)
            return false;
    }
    // Example: a layout fault on the chosen envelope reads as its fault text followed by " Nothing
    // was printed."
    const QString text =
        (tooMuch.isEmpty() ? LayoutFaultText(ComboBoxEnvelope->currentText(), verdict, Prefs().Measure)
                           : tooMuch)
        + QStringLiteral(" Nothing was printed.");
    // Another program or a command line waits for the answer; nobody may be there to close a box.
    if (m_printForCaller) {
        // Only the text and whether the fault was missing paper are kept, for PrintForCommandLine
        // to report.
        m_printRefusal = text;
        m_printRefusalNoPaper = verdict.fault && verdict.fault->kind == TLayoutFault::NoPaper;
        return true;
    }
    // Too many addresses is a plain error. A layout fault offers the envelope manager, and either
    // way nothing prints.
    if (!tooMuch.isEmpty()) {
        MessageDlg(text, TMsgDlgType::Error, mbOK, 0);
        return true;
    }
    if (MessageDlg(text + QStringLiteral("\n\nOpen the envelope definitions manager to change it?"),
                   TMsgDlgType::Warning, mbYes | mbNo, 0)
        == mrYes)
        m_openers.ExecuteEnvelopeSizes(false);
    return true;
}

void TFormStampMain::RunOutsideRequest(std::function<void()> Request)
{
    // The request joins the back of the queue and runs now if nothing blocks it.
    m_queuedRequests.append(std::move(Request));
    RunQueuedRequests();
}

bool TFormStampMain::OutsideRequestsWait() const
{
    // Requests wait while a print runs, while another request runs, or while any modal dialog is
    // open.
    return PrintRequestRunning() || m_outsideRequestRunning || QApplication::activeModalWidget();
}

QString TFormStampMain::BusyWith() const
{
    // The print dialog, or a box of the job, is what the person has to close first.
    if (const QWidget *modal = QApplication::activeModalWidget()) {
        if (modal->windowTitle().isEmpty())
            return QStringLiteral("Plikora is waiting for a dialog to be closed.");
        return QStringLiteral("Plikora is waiting for the window \"%1\" to be closed.")
            .arg(modal->windowTitle());
    }
    if (PrintRequestRunning())
        return QStringLiteral("Plikora is printing.");
    if (m_outsideRequestRunning || !m_queuedRequests.isEmpty())
        return QStringLiteral("Plikora is busy with another request.");
    return {};
}

void TFormStampMain::RunQueuedRequests()
{
    // Requests run in the order queued. While something blocks them, the loop stops and the timer
    // polls every 50 ms.
    while (!m_queuedRequests.isEmpty()) {
        if (OutsideRequestsWait()) {
            // Nothing tells when a modal dialog closes: look again shortly.
            if (!m_outsideRequestTimer) {
                // The timer is created once, and is parented to the form so that it goes with it.
                m_outsideRequestTimer = new QTimer(this);
                m_outsideRequestTimer->setInterval(50);
                connect(m_outsideRequestTimer, &QTimer::timeout, this, &TFormStampMain::RunQueuedRequests);
            }
            m_outsideRequestTimer->start();
            return;
        }
        const std::function<void()> request = m_queuedRequests.takeFirst();
        // The flag makes a request queued from inside a running request wait, and this loop then
        // runs it next.
        m_outsideRequestRunning = true;
        try {
            request();
        } catch (const std::exception &e) {
            ShowException(e);
        }
        m_outsideRequestRunning = false;
    }
    // Once the queue is empty, polling stops.
    if (m_outsideRequestTimer)
        m_outsideRequestTimer->stop();
}
