// The main window's documents: new, open (envelope, text, shortcut, dropped and
// recent files), save and save as.
#include "ui/main/MainForm.h"

#include "engine/DefinitionStore.h"
#include "engine/EnvDocument.h"
#include "engine/ReturnAddressStore.h"
#include "foundation/QmIniFile.h"
#include "foundation/QmRichEdit.h"
#include "foundation/QmShortcut.h"
#include "foundation/QmStrings.h"
#include "foundation/QmWindows.h"
#include "foundation/WindowsDefaultFolders.h"
#include "platform/FileDialogService.h"
#include "platform/FileNames.h"
#include "platform/GuardedSlot.h"
#include "platform/MessageService.h"
#include "platform/RegularFile.h"
#include "platform/RichEdit.h"
#include "ui/main/Oldfiles.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QTextBlock>

#include <sys/stat.h>

namespace {

// Loading tens of megabytes takes seconds in which the window cannot answer: say so.
class WaitCursor
{
public:
    // Sets an application-wide wait cursor for the object's lifetime and restores the previous
    // cursor when it leaves scope, also when an exception passes through.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

const QString kProgramTitle = QStringLiteral("Plikora");
// Pairs of description and pattern, separated by '|', in the order the dialog lists them.
const QString kOpenFilter = QStringLiteral(
    "Plikora files (ENV)|*.ENV|Text files (TXT)|*.TXT|Rich Text Files (RTF)|*.RTF|All files (*.*)|*.*");
const QString kSaveFilter = QStringLiteral("Plikora file (ENV)|*.ENV|Rich Text File (RTF)|*.RTF");
// %1 takes the file's name.
const QString kReadOnlySave = QStringLiteral("File \"%1\" is marked read-only. Save changes in a new file.");

// Read-only is the owner's write bit, whoever runs the program.
bool FileIsReadOnly(const QString &Name)
{
    // A file whose status cannot be read, such as a missing one, also counts as read-only.
    struct stat sb;
    return ::stat(EncodeFileName(Name).constData(), &sb) != 0 || !(sb.st_mode & S_IWUSR);
}

} // namespace

void TFormStampMain::SetCaption()
{
    // An untitled envelope shows the bare title; otherwise, for example, "Plikora - letter.ENV
    // (read-only)" when ReadOnly is set.
    if (FileName.isEmpty())
        setWindowTitle(kProgramTitle);
    else
        setWindowTitle(kProgramTitle + QStringLiteral(" - ") + FileName
                       + (ReadOnly ? QStringLiteral(" (read-only)") : QString()));
}

bool TFormStampMain::NewEnvelope()
{
    // Returns false and changes nothing when the user keeps the unsaved envelope at the question.
    // The attention box is emptied only under ClearAttention, but both boxes lose their modified
    // flags and undo history, so undo cannot bring the old text back.
    if (!QueryDiscard())
        return false;
    RichEditDestination->Clear();
    ApplyEnvelopeFont(*RichEditDestination);
    if (Prefs().ClearAttention) {
        RichEditAttention->Clear();
        ApplyEnvelopeFont(*RichEditAttention);
    }
    RichEditDestination->SetModified(false);
    RichEditAttention->SetModified(false);
    RichEditDestination->ForgetEdits();
    RichEditAttention->ForgetEdits();
    // Untitled and not imported from here on; the title is set directly, as SetCaption would set
    // it for an empty name.
    FileName.clear();
    Imported = false;
    setWindowTitle(kProgramTitle);
    RichEditDestinationChange();
    UpdateMenu();
    return true;
}

void TFormStampMain::ActionFileNewExecute()
{
    NewEnvelope();
}

void TFormStampMain::ActionFileImportOutlookExecute()
{
    m_hooks.ImportContacts(*this);
}

void TFormStampMain::ActionEditLookupExecute()
{
    m_hooks.LookupZipCode(*RichEditDestination);
}

void TFormStampMain::FileOpened()
{
    // Nothing is recorded when there is no recent-files list.
    if (!OldFileList)
        return;
    try {
        // A name that is not UTF-8 cannot be kept in the settings file as it is.
        if (!HasRawFileNameBytes(FileName))
            OldFileList->OpenedFile(FileName);
    } catch (const std::exception &e) {
        // The list is a convenience; the opened file (and a print of it) goes on.
        ShowException(e);
    }
    // The menu and both dialog histories are refreshed even when recording the name failed.
    OldFileList->UpdateMenu(
        MenuFile, FileOldFileBreak, [this](QAction *a) { FileOpenOldClick(a); }, this);
    OldFileList->UpdateOtherList(m_saveHistory);
    OldFileList->UpdateOtherList(m_openHistory);
}

bool TFormStampMain::OpenEnvelopeFile(QObject *Sender, const QString &Name, bool ReadOnlyWanted)
{
    Q_UNUSED(Sender);
    QString target = Name;
    QString workingFolder;
    QString description;
    QString linkTarget;
    // A shortcut is followed only when the named file is itself regular; the target must then
    // exist and be a regular file, or a warning is shown and false returned.
    if (FileKind(Name) == TFileKind::Regular && ReadShortcut(Name, linkTarget, workingFolder, description))
        target = linkTarget;
    const TFileKind kind = FileKind(target);
    if (kind == TFileKind::Missing) {
        MessageDlg(QStringLiteral("Cannot find file \"%1\".").arg(target), TMsgDlgType::Warning, mbOK, 0);
        return false;
    }
    if (kind != TFileKind::Regular) {
        MessageDlg(NotRegularFileMessage(target, kind), TMsgDlgType::Warning, mbOK, 0);
        return false;
    }
    // The suffix is compared without case: "letter.ENV" is tried as an envelope first and, when it
    // has no envelope signature, loaded as text; "notes.txt" is loaded as text only.
    const bool envelope = QFileInfo(target).suffix().toLower() == QLatin1String("env");
    try {
        // Read-only comes from the file's write bit or the dialog's check box and is worked out
        // before loading; FileName, ReadOnly and Imported change only after a load succeeds.
        const bool readOnly = FileIsReadOnly(target) || ReadOnlyWanted;
        if (!(envelope && LoadEnvelopeDocument(target)) && !LoadTextDocument(target))
            return false;
        // What was read, and what the load made of it, is nothing to undo.
        RichEditDestination->ForgetEdits();
        RichEditAttention->ForgetEdits();
        FileName = target;
        ReadOnly = readOnly;
        Imported = false;
        SetCaption();
    } catch (const Exception &e) {
        MessageDlg(e.Message(), TMsgDlgType::Error, mbOK, 0);
        return false;
    }
    FileOpened();
    UpdateMenu();
    return true;
}

// Reads the whole document first, so that a damaged file changes nothing.
// False when the file is not an envelope document (no signature).
bool TFormStampMain::LoadEnvelopeDocument(const QString &Name)
{
    const std::optional<TEnvelopeDocument> read = ReadEnvelopeDocument(Name);
    if (!read)
        return false;
    const TEnvelopeDocument &doc = *read;
    {
        const WaitCursor wait;
        const RichEditUpdate update(*RichEditDestination);
        ApplyEnvelopeFont(*RichEditDestination);
        if (doc.Destination) {
            RichEditDestination->StreamIn(*doc.Destination);
            RichEditDestination->SetSelStart(0);
        }
    }
    // The destination's change handler runs only when the document carried destination text.
    if (doc.Destination) {
        RichEditDestination->SetModified(false);
        RichEditDestinationChange();
    }
    if (doc.Attention) {
        {
            const RichEditUpdate update(*RichEditAttention);
            RichEditAttention->StreamIn(*doc.Attention);
            RichEditAttention->SetSelStart(0);
        }
        RichEditAttention->SetModified(false);
    }
    // Selects the first item equal to the stored name without regard to case. Signals are blocked
    // so the combo's own handlers do not fire, and the store is given the index directly; a name
    // not in the list leaves both as they were.
    const auto choose = [](QComboBox *combo, const QString &text) {
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
                const QSignalBlocker block(combo);
                combo->setCurrentIndex(i);
                return true;
            }
        }
        return false;
    };
    const QString shownName = Name;
    if (doc.Envelope && choose(ComboBoxEnvelope, *doc.Envelope))
        m_definitions.SelectEnvelope(ComboBoxEnvelope->currentIndex());
    if (doc.ReturnAddress && choose(ComboBoxReturnAddress, *doc.ReturnAddress))
        m_returnAddresses.SelectReturnAddress(ComboBoxReturnAddress->currentIndex());
    // A document with unrecognised content is still loaded; the user is only warned to check it.
    if (doc.Unknown)
        MessageDlg(QStringLiteral(
                       "Plikora found some unexpected information in file \"%1\". This file may have been "
                       "modified by a program other than Plikora. Check the information loaded into Plikora.")
                       .arg(shownName),
                   TMsgDlgType::Warning, mbOK, 20017);
    RichEditDestination->SetModified(false);
    return true;
}

bool TFormStampMain::LoadTextDocument(const QString &Name)
{
    {
        const WaitCursor wait;
        ApplyEnvelopeFont(*RichEditDestination);
        // A load that takes more than a second shows how far it got, and Cancel stops it;
        // the text is built aside, so a stopped load leaves the envelope as it was.
        QProgressDialog progress(QStringLiteral("Opening \"%1\"...").arg(QFileInfo(Name).fileName()),
                                 QStringLiteral("Cancel"), 0, 1000, this);
        progress.setWindowTitle(kProgramTitle);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(1000);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        // The callback gets bytes done and the total, and the bar runs from 0 to 1000: 5 MB of 20
        // MB shows 250, and a total of 0 shows 0. Returning false asks the load to stop.
        const bool loaded = RichEditDestination->LoadFromFile(Name, [&progress](qint64 done, qint64 total) {
            progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
            return !progress.wasCanceled();
        });
        // A stopped or failed load makes OpenEnvelopeFile return false without a message of its
        // own.
        if (!loaded)
            return false;
        // The box and its users see one change, not one for every paragraph.
        const RichEditUpdate update(*RichEditDestination);
        RichEditDestination->SetSelStart(0);
        // Paragraph formatting from the file is removed and, under ConvertTabsToCrlf, each tab
        // becomes a line break.
        ClearParagraphFormatting(*RichEditDestination);
        if (Prefs().ConvertTabsToCrlf)
            ReplaceTabsByLineBreaks(*RichEditDestination);
    }
    RichEditDestination->SetModified(false);
    // When the loaded text has the marker, the attention box is emptied to receive the marker line
    // even if ClearAttention is off.
    HasAttentionLine = HasAttentionMarker();
    RichEditDestinationChange();
    if (Prefs().ClearAttention || HasAttentionLine) {
        RichEditAttention->Clear();
        ApplyEnvelopeFont(*RichEditAttention);
        RichEditAttention->SetModified(false);
    }
    if (HasAttentionLine)
        MoveAttentionMarkerLine();
    return true;
}

bool TFormStampMain::HasAttentionMarker() const
{
    // The first line starts the first paragraph: no need to split the whole text.
    return RichEditDestination->document()->firstBlock().text().startsWith(QLatin1String("@attn@"));
}

void TFormStampMain::DeleteAttentionMarkerLine()
{
    // Does nothing unless the first line carries the marker. Removing it is not the user's edit:
    // undo history and the modified flag are reset and the cursor goes to the start.
    if (!HasAttentionMarker())
        return;
    RichEditDestination->DeleteLine(0);
    RichEditDestination->ForgetEdits();
    RichEditDestination->SetModified(false);
    RichEditDestination->SetSelStart(0);
    RichEditDestination->SetSelLength(0);
}

void TFormStampMain::MoveAttentionMarkerLine()
{
    if (!HasAttentionMarker())
        return;
    // Taken before the line is deleted. mid(6, 255) skips the six characters of "@attn@" and keeps
    // at most 255 after them: "@attn@Sales" gives "Sales".
    const QString line = RichEditDestination->Lines().first();
    DeleteAttentionMarkerLine();
    RichEditAttention->Clear();
    RichEditAttention->SetSelStart(0);
    RichEditAttention->SetSelLength(0);
    RichEditAttention->SetSelText(line.mid(6, 255));
    RichEditAttention->ForgetEdits();
    RichEditAttention->SetModified(false);
}

QString TFormStampMain::GetSuggestedFileName() const
{
    // The destination's first line without the characters a file name may not hold; an empty
    // destination gives an empty name.
    const QStringList lines = RichEditDestination->Lines();
    QString name = lines.isEmpty() ? QString() : lines.first();
    RemoveInvalidFileNameChars(name);
    return name;
}

void TFormStampMain::SaveEnvelopeDocument(const QString &Name)
{
    // A name not ending in .env, in any case, is written by the text box alone, without the
    // attention line or the chosen envelope and return address.
    if (QFileInfo(Name).suffix().toLower() != QLatin1String("env")) {
        RichEditDestination->SaveToFile(Name);
        return;
    }
    TEnvelopeDocument doc;
    doc.Destination = RichEditDestination->StreamOut();
    // The attention text is stored when the loaded text had a marker line or under SaveAttention,
    // and only then is the attention box marked saved; the destination's flag is reset by the
    // caller.
    const bool attention = HasAttentionLine || Prefs().SaveAttention;
    if (attention)
        doc.Attention = RichEditAttention->StreamOut();
    if (Prefs().RememberEnvelope)
        doc.Envelope = ComboBoxEnvelope->currentText();
    if (Prefs().RememberReturnAddress)
        doc.ReturnAddress = ComboBoxReturnAddress->currentText();
    WriteEnvelopeDocument(Name, doc);
    if (attention)
        RichEditAttention->SetModified(false);
}

bool TFormStampMain::ActionFileSaveExecute()
{
    // Untitled envelopes go to Save As. A read-only file is not overwritten: after saying so, its
    // name is dropped, so Save As starts as for an untitled envelope, in the default folder with a
    // name suggested from the first line.
    if (FileName.isEmpty())
        return ActionFileSaveAsExecute();
    if (ReadOnly) {
        MessageDlg(kReadOnlySave.arg(FileName), TMsgDlgType::Information, mbOK, 0);
        FileName.clear();
        return ActionFileSaveAsExecute();
    }
    // On failure the message is shown and the envelope stays modified.
    try {
        SaveEnvelopeDocument(FileName);
    } catch (const Exception &e) {
        MessageDlg(e.Message(), TMsgDlgType::Error, mbOK, 0);
        return false;
    }
    RichEditDestination->SetModified(false);
    Imported = false;
    UpdateMenu();
    return true;
}

bool TFormStampMain::ActionFileSaveAsExecute()
{
    // Repeats until the user cancels, picks a writable file or the save fails. For an untitled
    // envelope FileName briefly holds the suggested name to fill the dialog and is cleared again
    // on every way out except success.
    for (;;) {
        const bool untitled = FileName.isEmpty();
        TFileDialogRequest request;
        request.Kind = TFileDialogKind::Save;
        request.InitialDir = QFileInfo(FileName).absolutePath();
        if (untitled) {
            request.InitialDir = Prefs().DefaultEnvelopePath;
            FileName = GetSuggestedFileName();
        }
        request.FileName = QFileInfo(FileName).fileName();
        request.DefaultExt = QStringLiteral("ENV");
        request.Filter = kSaveFilter;
        request.OverwritePrompt = true;
        request.HelpContext = 20017;
        request.History = m_saveHistory;
        const TFileDialogAnswer answer = FileDialogService().Execute(request);
        if (!answer.Accepted) {
            if (untitled)
                FileName.clear();
            return false;
        }
        const QString chosen = WithDefaultExt(answer.FileName, SaveExtension(request, answer));
        // An existing read-only choice is refused and the dialog shown again.
        if (QFileInfo::exists(chosen) && FileIsReadOnly(chosen)) {
            MessageDlg(kReadOnlySave.arg(chosen), TMsgDlgType::Warning, mbOK, 0);
            if (untitled)
                FileName.clear();
            continue;
        }
        const QString previous = FileName;
        const bool previousReadOnly = ReadOnly;
        FileName = chosen;
        // ReadOnly is cleared for the new name, so ActionFileSaveExecute writes it instead of
        // calling Save As again.
        ReadOnly = false;
        if (!ActionFileSaveExecute()) {
            // The envelope stays under its old name, unsaved.
            FileName = untitled ? QString() : previous;
            ReadOnly = previousReadOnly;
            SetCaption();
            return false;
        }
        SetCaption();
        FileOpened();
        return true;
    }
}

void TFormStampMain::ActionFileOpenExecute()
{
    TFileDialogRequest request;
    request.Kind = TFileDialogKind::Open;
    // The dialog's folder and name come from the current file, read before the save question;
    // declining that question opens no dialog.
    request.InitialDir = QFileInfo(FileName).absolutePath();
    if (FileName.isEmpty())
        request.InitialDir = Prefs().DefaultEnvelopePath;
    request.FileName = QFileInfo(FileName).fileName();
    if (!QueryDiscard())
        return;
    request.DefaultExt = QStringLiteral("ENV");
    request.Filter = kOpenFilter;
    request.Title = QStringLiteral("Open Plikora File");
    request.FileMustExist = true;
    request.ShowReadOnly = true;
    request.HelpContext = 20017;
    request.History = m_openHistory;
    const TFileDialogAnswer answer = FileDialogService().Execute(request);
    if (answer.Accepted)
        OpenEnvelopeFile(this, answer.FileName, answer.ReadOnly);
}

void TFormStampMain::FileOpenOldClick(QAction *Sender)
{
    // The menu item carries the name; the file opens only after the unsaved envelope has been
    // dealt with.
    const QString name = TOldFileList::GetFilename(Sender);
    if (QueryDiscard())
        OpenEnvelopeFile(Sender, name, false);
}
