// The editing commands on the focused envelope box, the format controls, the
// clipboard variants and the refresh of the commands and the status bar.
#include "ui/main/MainForm.h"

#include "engine/RetAddr.h"
#include "engine/ReturnAddressStore.h"
#include "foundation/ColorBox.h"
#include "foundation/FontComboBox.h"
#include "foundation/QmIniFile.h"
#include "foundation/QmRichEdit.h"
#include "platform/FontDialogService.h"
#include "platform/RichEdit.h"
#include "ui/main/EnvelopePicture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// The largest size a run of rich text holds, in points.
constexpr double kLargestFontSize = 1638;

// Packs the colour as a Windows value with red in the low byte: pure red gives 0x0000FF and pure
// blue gives 0xFF0000. An invalid colour maps to clDefault.
qint32 WindowsColorOf(const QColor &Color)
{
    if (!Color.isValid())
        return clDefault;
    return qint32(Color.red() | (Color.green() << 8) | (Color.blue() << 16));
}

// The reverse: clDefault gives an invalid QColor, and every other value goes through
// ColorFromWindows.
QColor ColorOfWindows(qint32 Value)
{
    if (Value == clDefault)
        return {};
    return ColorFromWindows(Value);
}

// Up to six significant digits without trailing zeros: 10.5 shows as "10.5" and 12.0 as "12".
QString SizeText(double Points)
{
    return QString::number(Points, 'g', 6);
}

// A size of 0 or less leaves the font at its default size.
QFont FontOf(const TTextAttributes &A)
{
    QFont font(A.Name);
    if (A.Size > 0)
        font.setPointSizeF(A.Size);
    font.setBold(A.HasStyle(RichStyle::Bold));
    font.setItalic(A.HasStyle(RichStyle::Italic));
    font.setUnderline(A.HasStyle(RichStyle::Underline));
    font.setStrikeOut(A.HasStyle(RichStyle::StrikeOut));
    return font;
}

// pointSizeF is -1 for a font sized in pixels, so such a font is stored at 10 points. Everything
// comes from a single font, so every attribute is marked consistent.
TTextAttributes AttributesOf(const QFont &Font, const QColor &Color)
{
    TTextAttributes a;
    a.Name = Font.family();
    a.Size = Font.pointSizeF() > 0 ? Font.pointSizeF() : 10;
    a.Color = Color;
    a.Style = (Font.bold() ? unsigned(RichStyle::Bold) : 0u)
              | (Font.italic() ? unsigned(RichStyle::Italic) : 0u)
              | (Font.underline() ? unsigned(RichStyle::Underline) : 0u)
              | (Font.strikeOut() ? unsigned(RichStyle::StrikeOut) : 0u);
    a.Consistent = unsigned(RichConsistent::All);
    return a;
}

} // namespace

// ActiveBox 0 to 2 name the return, destination and attention boxes; any other value, such as the
// 3 set by RichEditFocusNone, means no box has focus.
RichEdit *TFormStampMain::FocusedBox() const
{
    switch (ActiveBox) {
    case 0: return RichEditReturn;
    case 1: return RichEditDestination;
    case 2: return RichEditAttention;
    default: return nullptr;
    }
}

void TFormStampMain::RichEditFocusNone()
{
    ActiveBox = 3;
    UpdateMenu();
}

void TFormStampMain::UpdateMenu()
{
    // While Updating is set, the change handlers below ignore the values this method writes into
    // the font, size and colour controls.
    Updating = true;
    // The return box (0) can be copied from, undone and formatted, but not cut, pasted into or
    // cleared; only the destination and attention boxes count as edit boxes.
    const bool editBox = ActiveBox == 1 || ActiveBox == 2;
    // The actions themselves, so that toolbar buttons and shortcuts follow too.
    ActionEditPaste->setEnabled(false);
    // Paste as new is checked against the destination box, whichever box has focus.
    ActionEditPasteAsNew->setEnabled(RichEditDestination->CanPaste());
    ActionEditUndo->setEnabled(false);
    // Find is for an address of more than one line (a last empty line does not count).
    const QTextDocument *destination = RichEditDestination->document();
    // Example: "Name" followed by an empty line is two blocks with an empty last one, so Find
    // stays off; "Name" and "Street" turn it on.
    ActionEditFind->setEnabled(
        destination->blockCount() > 2
        || (destination->blockCount() == 2 && !destination->lastBlock().text().isEmpty()));

    // Indexed by ActiveBox and read only while a box has focus, so the index is 0 to 2.
    static const char *const kWhom[] = {"return address", "destination address", "attention line"};
    static const char *const kNames[] = {"Return Address", "Destination Address", "Attention Line"};
    RichEdit *box = FocusedBox();
    bool hasSel = false;
    // Only the focused box shows its selection.
    for (RichEdit *edit : {RichEditReturn, RichEditDestination, RichEditAttention})
        edit->SetHideSelection(edit != box);
    const QList<QWidget *> formatControls = {FontComboBox, ComboBoxFontSize, ColorBoxFont};
    if (box) {
        const QString whom = QString::fromLatin1(kWhom[ActiveBox]);
        hasSel = box->SelLength() > 0;
        const TTextAttributes a = box->SelAttributes();
        UpdateStyleButton(*ActionFormatBold, *box, RichStyle::Bold, RichConsistent::Bold);
        UpdateStyleButton(*ActionFormatItalics, *box, RichStyle::Italic, RichConsistent::Italic);
        UpdateStyleButton(*ActionFormatUnderline, *box, RichStyle::Underline, RichConsistent::Underline);
        ActionFormatBold->setToolTip(QStringLiteral("Bold on/off for ") + whom);
        ActionFormatItalics->setToolTip(QStringLiteral("Italics on/off for ") + whom);
        ActionFormatUnderline->setToolTip(QStringLiteral("Underline on/off for ") + whom);
        for (QWidget *w : formatControls)
            w->setEnabled(true);
        // A property that differs across the selection shows as an empty face, an empty size or
        // the default colour.
        const QString face = a.IsConsistent(RichConsistent::Face) ? a.Name : QString();
        FontComboBox->ShowFace(face);
        FontComboBox->setToolTip(QStringLiteral("Font for ") + whom);
        ActionFormatCurrentFont->setToolTip(QStringLiteral("Font for ") + whom);
        ComboBoxFontSize->setEditText(a.IsConsistent(RichConsistent::Size) ? SizeText(a.Size) : QString());
        ComboBoxFontSize->setToolTip(QStringLiteral("Font size for ") + whom);
        ColorBoxFont->SetSelected(a.IsConsistent(RichConsistent::Color) ? WindowsColorOf(a.Color)
                                                                        : clDefault);
        ColorBoxFont->setToolTip(QStringLiteral("Color for ") + whom);
        StatusPanels[1]->setText(QString::fromLatin1(kNames[ActiveBox]));
        ActionFormatCurrentFont->setEnabled(true);
        ActionEditUndo->setEnabled(box->CanUndo());
        if (editBox)
            ActionEditPaste->setEnabled(box->CanPaste());
        // Whatever the box can paste, it can paste as text.
        ActionEditPasteAsText->setEnabled(editBox && box->CanPaste());
    } else {
        ActionEditPasteAsText->setEnabled(false);
        for (QAction *a : {ActionFormatBold, ActionFormatItalics, ActionFormatUnderline})
            a->setEnabled(false);
        for (QWidget *w : formatControls)
            w->setEnabled(false);
        ColorBoxFont->SetSelected(clDefault);
        StatusPanels[1]->setText(QStringLiteral(" "));
        ActionFormatCurrentFont->setEnabled(false);
    }
    for (QAction *a : {ActionFormatBold, ActionFormatItalics, ActionFormatUnderline})
        a->setStatusTip(a->toolTip());

    // The file and print commands follow the destination text only.
    const bool hasText = RichEditDestination->TextLength() > 0;
    ActionFileSave->setEnabled(hasText && !ReadOnly);
    ActionFileSaveAs->setEnabled(hasText);
    ActionFileClose->setEnabled(hasText);
    // A print request that runs keeps its own controls disabled.
    ActionFilePrintEnvelope->setEnabled(hasText && !PrintRequestRunning());
    ActionFilePrintEnvelopeNow->setEnabled(hasText && !PrintRequestRunning());
    ActionEditCut->setEnabled(hasSel && editBox);
    ActionEditDelete->setEnabled(hasSel && editBox);
    ActionEditCopy->setEnabled(hasSel);
    ActionEditSelectAll->setEnabled(true);
    ActionEditClear->setEnabled(hasText && editBox);
    ActionFavoritesAdd->setEnabled(hasText);

    StatusPanels[0]->setText(IsEnvelopeModified() ? QStringLiteral(" Modified")
                             : Imported           ? QStringLiteral(" Imported")
                                                  : QString());
    Updating = false;
}

void TFormStampMain::ActionEditUndoExecute()
{
    if (RichEdit *box = FocusedBox())
        box->Undo();
}

// FocusedBox is never null here, since ActiveBox 1 and 2 both map to boxes.
void TFormStampMain::ActionEditCutExecute()
{
    if (ActiveBox == 1 || ActiveBox == 2)
        FocusedBox()->cut();
}

void TFormStampMain::ActionEditCopyExecute()
{
    if (RichEdit *box = FocusedBox())
        box->copy();
}

void TFormStampMain::ActionEditPasteExecute()
{
    if (ActiveBox != 1 && ActiveBox != 2)
        return;
    RichEdit *box = FocusedBox();
    if (!box->Paste())
        return;
    // Pasted text loses its paragraph formatting; tabs become line breaks only in the destination
    // box, and only when the preference is on.
    ClearParagraphFormatting(*box);
    if (box == RichEditDestination && Prefs().ConvertTabsToCrlf)
        ReplaceTabsByLineBreaks(*box);
    // The caret may end where it was before the text was formatted: the controls show it now.
    UpdateMenu();
}

// The clipboard is overwritten with the plain text before pasting, so its rich content is gone
// afterwards. Object replacement characters, which mark embedded objects such as images, are
// dropped.
void TFormStampMain::ActionEditPasteAsTextExecute()
{
    if (ActiveBox != 1 && ActiveBox != 2)
        return;
    RichEdit *box = FocusedBox();
    QClipboard *clipboard = QApplication::clipboard();
    QString text = clipboard->text();
    // Rich text alone gives its text; a clipboard without any keeps what it holds.
    if (text.isEmpty()) {
        if (const std::optional<QTextDocumentFragment> content = box->ClipboardContent())
            text = content->toPlainText().remove(QChar::ObjectReplacementCharacter);
    }
    if (text.isEmpty())
        return;
    clipboard->setText(text);
    box->Paste();
    ClearParagraphFormatting(*box);
    if (box == RichEditDestination && Prefs().ConvertTabsToCrlf)
        ReplaceTabsByLineBreaks(*box);
    UpdateMenu();
}

// NewEnvelope can refuse, and then nothing changes. After the paste, the whole text takes the
// default attributes and the caret goes back to the start.
void TFormStampMain::ActionEditPasteAsNewExecute()
{
    // Nothing to paste, or what cannot be: the envelope stays as it is.
    if (!RichEditDestination->CanPaste())
        return;
    const std::optional<QTextDocumentFragment> content = RichEditDestination->ClipboardContent();
    if (!content || !NewEnvelope())
        return;
    RichEdit &box = *RichEditDestination;
    box.PasteContent(*content);
    ClearParagraphFormatting(box);
    if (Prefs().ConvertTabsToCrlf)
        ReplaceTabsByLineBreaks(box);
    box.SelectAllText();
    box.SetSelAttributes(box.DefAttributes());
    box.SetSelStart(0);
    box.SetSelLength(0);
    UpdateMenu();
}

void TFormStampMain::ActionEditDeleteExecute()
{
    if ((ActiveBox == 1 || ActiveBox == 2) && FocusedBox()->SelLength() > 0)
        FocusedBox()->SetSelText(QString());
}

// Clearing the destination asks QueryDiscard first; the attention line is cleared without asking,
// and the return box never is.
void TFormStampMain::ActionEditClearExecute()
{
    if (ActiveBox == 1) {
        if (QueryDiscard())
            RichEditDestination->Clear();
    } else if (ActiveBox == 2) {
        RichEditAttention->Clear();
    }
}

void TFormStampMain::ActionEditSelectAllExecute()
{
    if (RichEdit *box = FocusedBox())
        box->SelectAllText();
}

// Writes the return box's current content back into the lines of the current return address;
// without a current return address nothing is written.
void TFormStampMain::StoreReturnFormatting()
{
    if (TReturnAddress *address = m_returnAddresses.CurrentReturnAddress())
        RichEditToStrings(address->Lines(), *RichEditReturn);
}

namespace {

// Runs a format change on the focused box's selection; a change to the return
// address stays with the return address.
template <typename Change> void FormatSelection(TFormStampMain &Form, Change change)
{
    // Skipped while UpdateMenu fills the controls, so showing a selection's font never reformats
    // the selection.
    if (Form.Updating)
        return;
    RichEdit *box = Form.FocusedBox();
    if (!box)
        return;
    change(*box);
    if (box == Form.RichEditReturn)
        Form.StoreReturnFormatting();
}

} // namespace

void TFormStampMain::ActionFormatBoldExecute()
{
    // For a checkable action the checked state is already toggled when this runs, so it gives the
    // style to set.
    FormatSelection(
        *this, [this](RichEdit &box) { box.SetSelStyle(RichStyle::Bold, ActionFormatBold->isChecked()); });
}

void TFormStampMain::ActionFormatItalicsExecute()
{
    FormatSelection(*this, [this](RichEdit &box) {
        box.SetSelStyle(RichStyle::Italic, ActionFormatItalics->isChecked());
    });
}

void TFormStampMain::ActionFormatUnderlineExecute()
{
    FormatSelection(*this, [this](RichEdit &box) {
        box.SetSelStyle(RichStyle::Underline, ActionFormatUnderline->isChecked());
    });
}

void TFormStampMain::FontComboBoxChange()
{
    const QString name = FontComboBox->FontName();
    // An empty name changes nothing.
    if (name.isEmpty())
        return;
    FormatSelection(*this, [&](RichEdit &box) { box.SetSelFontName(name); });
}

void TFormStampMain::ColorBoxFontChange()
{
    const QColor colour = ColorOfWindows(ColorBoxFont->Selected());
    FormatSelection(*this, [&](RichEdit &box) { box.SetSelColor(colour); });
}

// Typing only marks the size; ApplyFontSize applies it later, and never for the values UpdateMenu
// writes.
void TFormStampMain::ComboBoxFontSizeChange()
{
    if (!Updating)
        FontSizeTyped = true;
}

// Example: "abc", "0" or "-3" return at once and keep the typed flag. On a focused box, "2000" is
// set as 1638 points. With no box, a size below 4 or above 72 is rewritten as 4 or 72, with
// signals blocked so the rewrite does not count as new typing.
void TFormStampMain::ApplyFontSize()
{
    if (!FontSizeTyped || Updating)
        return;
    const QString text = ComboBoxFontSize->currentText().trimmed();
    bool ok = false;
    const double size = text.toDouble(&ok);
    // Nothing, or a size no text can have.
    if (text.isEmpty() || !ok || size <= 0)
        return;
    FontSizeTyped = false;
    if (RichEdit *box = FocusedBox()) {
        const double points = std::clamp(size, 1.0, kLargestFontSize);
        box->SetSelSize(points);
        if (box == RichEditReturn)
            StoreReturnFormatting();
        return;
    }
    const QString corrected = size < 4 ? QStringLiteral("4") : size > 72 ? QStringLiteral("72") : QString();
    if (!corrected.isEmpty()) {
        const QSignalBlocker block(ComboBoxFontSize);
        ComboBoxFontSize->setEditText(corrected);
    }
}

// The selection's attributes seed the dialog; comparing the answer with the request tells a real
// change apart from OK without one.
void TFormStampMain::ActionFormatCurrentFontExecute()
{
    RichEdit *box = FocusedBox();
    if (!box)
        return;
    const TTextAttributes a = box->SelAttributes();
    TFontDialogRequest request;
    request.Font = FontOf(a);
    request.Color = a.Color;
    const TFontDialogAnswer answer = FontDialogService().Execute(request);
    // OK without a change leaves a selection of several fonts as it was.
    if (!answer.Accepted || (answer.Font == request.Font && answer.Color == request.Color))
        return;
    box->SetSelAttributes(AttributesOf(answer.Font, answer.Color));
    if (box == RichEditReturn)
        StoreReturnFormatting();
    UpdateMenu();
}

// The dialog starts from the destination box's default attributes, overridden by the stored
// EnvelopeFont when an ini file is open, and colour 0 means no colour in both directions. The
// chosen font is stored in one committed ini update and becomes the default of the destination and
// attention boxes, but not of the return box.
void TFormStampMain::ActionFormatDefaultFontExecute()
{
    const TTextAttributes current = RichEditDestination->DefAttributes();
    TFontAttributes font;
    font.AssignFrom(FontOf(current));
    font.Color = current.Color.isValid() ? WindowsColorOf(current.Color) : 0;
    if (RegIni)
        RegIni->ReadFont(QStringLiteral("EnvelopeFont"), font);
    TFontDialogRequest request;
    font.AssignTo(request.Font);
    request.Color = font.Color == 0 ? QColor() : ColorFromWindows(font.Color);
    const TFontDialogAnswer answer = FontDialogService().Execute(request);
    if (!answer.Accepted || (answer.Font == request.Font && answer.Color == request.Color))
        return;
    font.AssignFrom(answer.Font);
    font.Color = answer.Color.isValid() ? WindowsColorOf(answer.Color) : 0;
    if (RegIni) {
        TIniUpdate update(*RegIni);
        RegIni->WriteFont(QStringLiteral("EnvelopeFont"), font);
        update.Commit();
    }
    const TTextAttributes attributes = AttributesOf(answer.Font, answer.Color);
    RichEditDestination->SetDefAttributes(attributes);
    RichEditAttention->SetDefAttributes(attributes);
    UpdateMenu();
}
