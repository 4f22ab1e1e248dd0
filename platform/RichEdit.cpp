/*
 * Extends QTextEdit with a text and line interface that reports breaks as CRLF, with selection and
 * default formatting kept as TTextAttributes, and with RTF or plain-text loading and saving. The
 * clipboard carries RTF alongside Qt's own formats. Every document gets a TLineLayout and the
 * shared image handler. A saved anchor (a paragraph number and its offset on view) is taken after
 * each paint and restored in HoldAnchor when heights above it change, while m_drawnAt tracks the
 * offset the pixels on view were drawn at, so that scrollContentsBy moves them by the right
 * amount. TrackLetters keeps m_letterAt, the position of the first letter, current through every
 * edit. FormatRange and DisplayBand lay out and draw a range of the document for printing.
 */
#include "platform/RichEdit.h"

#include "platform/HtmlContent.h"

#include "platform/AtomicSave.h"
#include "platform/LineLayout.h"
#include "platform/RegularFile.h"
#include "platform/RtfCodePage.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>

#include <algorithm>
#include <cmath>

namespace {

// Both names are tried when pasting, and the first is the one written when copying.
const char kRtfMime[] = "text/rtf";
const char kRtfMimeAlt[] = "application/rtf";

bool IsLineBreak(QChar c)
{
    // Raw document text marks paragraph ends with U+2029 and soft breaks with U+2028.
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

TTextAttributes FromRtf(const RtfCharAttributes &a)
{
    TTextAttributes t;
    t.Name = a.name;
    t.Size = a.points;
    t.Color = a.colour;
    t.Style = (a.bold ? unsigned(RichStyle::Bold) : 0) | (a.italic ? unsigned(RichStyle::Italic) : 0)
              | (a.underline ? unsigned(RichStyle::Underline) : 0)
              | (a.strikeOut ? unsigned(RichStyle::StrikeOut) : 0);
    // A single attribute set is consistent in every property.
    t.Consistent = unsigned(RichConsistent::All);
    return t;
}

QTextCharFormat ToFormat(const TTextAttributes &a)
{
    QTextCharFormat f;
    // An empty name or a non-positive size is left unset, so the document default applies.
    if (!a.Name.isEmpty())
        f.setFontFamilies(QStringList{a.Name});
    if (a.Size > 0)
        f.setFontPointSize(a.Size);
    // Styles are always set explicitly, so merging this format turns off any style that a leaves
    // out.
    f.setFontWeight(a.HasStyle(RichStyle::Bold) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(a.HasStyle(RichStyle::Italic));
    f.setFontUnderline(a.HasStyle(RichStyle::Underline));
    f.setFontStrikeOut(a.HasStyle(RichStyle::StrikeOut));
    // An invalid colour leaves the foreground unset.
    if (a.Color.isValid())
        f.setForeground(a.Color);
    return f;
}

// One pass over the characters: a 50 MB file has millions of breaks.
QString NormaliseBreaks(const QString &text)
{
    const qsizetype first = text.indexOf(QLatin1Char('\r'));
    // Text without CR is returned as it is, with no copy.
    if (first < 0)
        return text;
    // The output is never longer than the input, because each CR is either dropped or replaced by
    // one character.
    QString out(text.size(), Qt::Uninitialized);
    const char16_t *from = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = from + text.size();
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *to = std::copy(from, from + first, begin);
    // CRLF becomes LF and a lone CR becomes LF; for example, "a\r\nb\rc" becomes "a\nb\nc".
    for (from += first; from < end; ++from) {
        if (*from != u'\r')
            *to++ = *from;
        else if (from + 1 == end || from[1] != u'\n')
            *to++ = u'\n';
    }
    out.truncate(to - begin);
    return out;
}

// Whether some format of the document passes the test: the formats are few
// where the paragraphs of a large file are millions.
template <class Test> bool AnyFormat(const QTextDocument &document, Test test)
{
    const QList<QTextFormat> formats = document.allFormats();
    return std::any_of(formats.begin(), formats.end(), test);
}

// Plain text: UTF-8 when valid, else Windows-1252; a byte-order mark and NULs go.
QString DecodePlainText(const QByteArray &data)
{
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.contains('\0'))
        bytes.removeIf([](char c) { return c == '\0'; });
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // Any UTF-8 error sends the whole text through code page 1252.
    if (utf8.hasError())
        text = RtfCodePage::Decode(bytes, 1252);
    return text;
}

// The whole file, refused when it cannot be read or its rich text is cut short.
QByteArray ReadDocument(const QString &fileName)
{
    QByteArray data;
    QString error;
    // The read is capped at kMaxDocumentBytes, and its error text becomes the exception.
    if (!ReadRegularFile(fileName, kMaxDocumentBytes, data, error))
        throw Exception(error);
    // A document cut short would open as whatever came before the cut, often nothing.
    if (IsRtf(data) && !IsWholeRtf(data))
        throw Exception(
            QStringLiteral("The file \"%1\" is damaged: its rich text ends before it is complete.")
                .arg(fileName));
    return data;
}

// The RTF reader's message is appended after the file name.
QString UnreadableMessage(const QString &fileName, const ERtfError &e)
{
    return QStringLiteral("The file \"%1\" cannot be read. %2").arg(fileName, e.Message());
}

} // namespace

// Holds the text laid out by FormatRange until DisplayBand draws it or a null range frees it.
struct RichEdit::Layout
{
    TFormattedText text;
};

// For its lifetime the edits to the document form one undo step.
RichEditUpdate::RichEditUpdate(RichEdit &edit) : m_cursor(edit.document())
{
    m_cursor.beginEditBlock();
}

RichEditUpdate::~RichEditUpdate()
{
    m_cursor.endEditBlock();
}

RichEdit::RichEdit(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    // Pictures in the text are measured and drawn by the handler Qt's own layout
    // brings; it is kept here and lent to every layout of ours.
    if (QTextObjectInterface *images =
            document()->documentLayout()->handlerForObject(QTextFormat::ImageObject)) {
        // Reparenting ties the handler to the control instead of to the layout that brought it,
        // which UseLineLayout replaces.
        m_images = dynamic_cast<QObject *>(images);
        if (m_images)
            m_images->setParent(this);
    }
    // A paragraph runs left to right unless its format says otherwise, on the screen as on
    // paper, whatever script its text is in: an address's lines stay together.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
    // The line layout is installed after m_images is known, so it can lend the image handler.
    UseLineLayout(document());
    ApplyHideSelection();
    // TrackLetters follows every change to the contents.
    connect(document(), &QTextDocument::contentsChange, this, &RichEdit::TrackLetters);
}

RichEdit::~RichEdit() = default;

QStringList RichEdit::Lines() const
{
    QString raw = document()->toRawText();
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i)
        if (IsLineBreak(raw[i])) {
            lines.append(raw.mid(start, i - start));
            start = i + 1;
        }
    lines.append(raw.mid(start));
    // A trailing break adds no empty line: raw "a", U+2029, "b", U+2029 gives ["a","b"], and an
    // empty document gives an empty list.
    if (lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void RichEdit::SetLines(const QStringList &lines)
{
    // SetText normalises the breaks and replaces the whole document.
    SetText(lines.join(QLatin1Char('\n')));
}

void RichEdit::AddLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    QString text = NormaliseBreaks(lines.join(QLatin1Char('\n')));
    const int length = TextLength();
    // A break that ends the text ends its last line: the new lines follow it. A last
    // line that is blank gets a break of its own, or the next line would fill it.
    if (length > 0 && !IsLineBreak(document()->characterAt(length - 1)))
        text.prepend(QLatin1Char('\n'));
    // Joining ["x",""] gives "x\n", which becomes "x\n\n" so the blank line stays a line of its
    // own.
    if (text.isEmpty() || text.back() == QLatin1Char('\n') || IsLineBreak(text.back()))
        text.append(QLatin1Char('\n'));
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    // New lines take the default attributes, not the format found at the end of the text.
    c.insertText(text, ToFormat(DefAttributes()));
}

void RichEdit::DeleteLine(int index)
{
    QString raw = document()->toRawText();
    int line = 0;
    qsizetype start = 0;
    // i runs up to raw.size() so that the last line, which has no break, is found too.
    for (qsizetype i = 0; i <= raw.size(); ++i) {
        if (i == raw.size() || IsLineBreak(raw[i])) {
            if (line == index) {
                QTextCursor c(document());
                c.setPosition(static_cast<int>(start));
                // The line goes with its break. For raw "a", U+2029, "b", index 1 removes only
                // "b", because the end is clamped to the text. An index past the last line removes
                // nothing.
                c.setPosition(static_cast<int>(std::min(i + 1, raw.size())), QTextCursor::KeepAnchor);
                c.removeSelectedText();
                return;
            }
            ++line;
            start = i + 1;
        }
    }
}

QString RichEdit::Text() const
{
    QString raw = document()->toRawText();
    QString out;
    out.reserve(raw.size());
    for (QChar c : raw) {
        if (IsLineBreak(c))
            out.append(QLatin1String("\r\n"));
        else
            out.append(c);
    }
    return out;
}

void RichEdit::SetText(const QString &text)
{
    // Cleared through the document: the control's own clear is a change of its own.
    const RichEditUpdate update(*this);
    document()->clear();
    QTextCursor c(document());
    // The empty block and the typing format both start from the default attributes.
    c.setBlockCharFormat(ToFormat(DefAttributes()));
    setCurrentCharFormat(ToFormat(DefAttributes()));
    c.insertText(NormaliseBreaks(text), ToFormat(DefAttributes()));
    // The replaced text cannot be brought back by undo.
    ForgetEdits();
}

void RichEdit::Clear()
{
    // This is QTextEdit's own clear, which is itself an undoable change, hence ForgetEdits below.
    clear();
    QTextCursor c(document());
    c.setBlockCharFormat(ToFormat(DefAttributes()));
    setCurrentCharFormat(ToFormat(DefAttributes()));
    ForgetEdits();
}

void RichEdit::ForgetEdits()
{
    document()->clearUndoRedoStacks();
}

int RichEdit::SelStart() const
{
    return textCursor().selectionStart();
}

void RichEdit::SetSelStart(int position)
{
    QTextCursor c = textCursor();
    // The position is clamped to the text and the selection collapses there.
    c.setPosition(std::clamp(position, 0, TextLength()));
    setTextCursor(c);
}

int RichEdit::SelLength() const
{
    QTextCursor c = textCursor();
    // The result is never negative, whichever way the selection was made.
    return c.selectionEnd() - c.selectionStart();
}

void RichEdit::SetSelLength(int length)
{
    QTextCursor c = textCursor();
    int start = c.selectionStart();
    c.setPosition(start);
    // The anchor sits at the selection start. A negative length counts as 0, and the end is
    // clamped to the text.
    c.setPosition(std::clamp(start + std::max(length, 0), 0, TextLength()), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString RichEdit::SelText() const
{
    // selectedText reports breaks as U+2029, which become CRLF here.
    QString s = textCursor().selectedText();
    QString out;
    for (QChar c : s) {
        if (IsLineBreak(c))
            out.append(QLatin1String("\r\n"));
        else
            out.append(c);
    }
    return out;
}

void RichEdit::SetSelText(const QString &text)
{
    QTextCursor c = textCursor();
    // The selection is replaced with the cursor's current format.
    c.insertText(NormaliseBreaks(text));
    setTextCursor(c);
}

void RichEdit::SelectAllText()
{
    selectAll();
}

int RichEdit::TextLength() const
{
    // characterCount includes the final paragraph separator, so an empty document has length 0.
    return document()->characterCount() - 1;
}

int RichEdit::FirstLetter(int from, int to) const
{
    // The scan covers the blocks overlapping [from, to), with positions in document coordinates.
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        const QString text = b.text();
        const int start = std::max(0, from - b.position());
        // Paragraph separators are not part of a block's text, so they are never tested.
        const int end = std::min<int>(static_cast<int>(text.size()), to - b.position());
        for (int i = start; i < end; ++i) {
            const QChar c = text.at(i);
            // Letters outside the basic plane come as surrogate pairs.
            if (c.isLetter()
                || (c.isHighSurrogate() && i + 1 < text.size()
                    && QChar::isLetter(QChar::surrogateToUcs4(c, text.at(i + 1)))))
                return b.position() + i;
        }
    }
    // -1 means no letter lies in the range.
    return -1;
}

void RichEdit::TrackLetters(int position, int removed, int added)
{
    // A change after the known first letter cannot move it.
    if (m_letterAt >= 0 && m_letterAt < position)
        return;
    if (m_letterAt >= position + removed) {
        // A change wholly before the letter shifts it; a letter at 10 with 3 characters inserted
        // at 2 moves to 13.
        m_letterAt += added - removed;
        return;
    }
    // Without a letter before, only what came in can hold one; a letter that went
    // away sends the search back to the start, which rarely goes far.
    m_letterAt = m_letterAt < 0 ? FirstLetter(position, position + added)
                                : FirstLetter(0, document()->characterCount());
}

bool RichEdit::Modified() const
{
    return document()->isModified();
}

void RichEdit::SetModified(bool modified)
{
    document()->setModified(modified);
}

void RichEdit::Undo()
{
    // A read-only control never undoes.
    if (!isReadOnly())
        undo();
}

bool RichEdit::CanUndo() const
{
    return !isReadOnly() && document()->isUndoAvailable();
}

bool RichEdit::CanPaste() const
{
    // canInsertFromMimeData answers false for a clipboard without data.
    return !isReadOnly() && canInsertFromMimeData(QGuiApplication::clipboard()->mimeData());
}

bool RichEdit::Paste()
{
    const std::optional<QTextDocumentFragment> content = ClipboardContent();
    // Nothing is pasted when the control is read-only or the clipboard holds nothing usable.
    if (!content)
        return false;
    PasteContent(*content);
    return true;
}

std::optional<QTextDocumentFragment> RichEdit::ClipboardContent() const
{
    // A clipboard that nobody owns has no data at all.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (isReadOnly() || !canInsertFromMimeData(data))
        return std::nullopt;
    return ContentOf(data);
}

void RichEdit::PasteContent(const QTextDocumentFragment &Content)
{
    QTextCursor c = textCursor();
    // The fragment replaces the selection.
    c.insertFragment(Content);
    setTextCursor(c);
    ensureCursorVisible();
}

void RichEdit::SetPaperWidth(int twips)
{
    // Each change lays the text out anew: only a real one is made.
    if (wordWrapMode() != QTextOption::NoWrap)
        setWordWrapMode(QTextOption::NoWrap);
    // A zero or negative width removes the fixed line width.
    if (twips <= 0) {
        setLineWrapMode(NoWrap);
        return;
    }
    const double margin = document()->documentMargin();
    // Twips become pixels at 96 dpi, plus the margin on both sides. For example, 8640 twips with
    // margin 4 gives 576 + 8 = 584 px.
    const int pixels = static_cast<int>(std::lround(twips * 96.0 / 1440 + 2 * margin));
    if (lineWrapMode() == FixedPixelWidth && lineWrapColumnOrWidth() == pixels)
        return;
    setLineWrapColumnOrWidth(pixels);
    setLineWrapMode(FixedPixelWidth);
}

void RichEdit::SetHideSelection(bool hide)
{
    m_hideSelection = hide;
    ApplyHideSelection();
}

void RichEdit::ApplyHideSelection()
{
    QPalette p = palette();
    // The default palette supplies the normal inactive highlight when hiding is off.
    QPalette base = QPalette();
    // Hiding applies only without focus: the inactive highlight takes the base and text colours,
    // so the selection looks unselected.
    if (m_hideSelection && !hasFocus()) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Inactive, QPalette::Text));
    } else {
        p.setColor(QPalette::Inactive, QPalette::Highlight,
                   base.color(QPalette::Inactive, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   base.color(QPalette::Inactive, QPalette::HighlightedText));
    }
    setPalette(p);
}

void RichEdit::keyPressEvent(QKeyEvent *event)
{
    // Where Tab moves on, Ctrl+Tab is how a tab gets into the text.
    if (!WantTabs() && event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
        if (!isReadOnly())
            textCursor().insertText(QStringLiteral("\t"));
        event->accept();
        return;
    }
    // The control's own paste takes a clipboard without data for one that holds some.
    if (event == QKeySequence::Paste) {
        Paste();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void RichEdit::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    // A change of focus switches the highlight colours.
    ApplyHideSelection();
}

void RichEdit::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    ApplyHideSelection();
}

TTextAttributes RichEdit::SelAttributes() const
{
    const QFont def = document()->defaultFont();
    QTextCursor c = textCursor();
    // Without a selection, the typing format answers.
    if (!c.hasSelection())
        return FromRtf(EffectiveCharAttributes(currentCharFormat(), def));
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    bool first = true;
    RtfCharAttributes a0;
    unsigned consistent = unsigned(RichConsistent::All);
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            // Fragments outside the selection are skipped, while partly selected fragments count.
            if (f.position() + f.length() <= start || f.position() >= end)
                continue;
            RtfCharAttributes a = EffectiveCharAttributes(f.charFormat(), def);
            // The first fragment is the reference, and each later fragment clears the consistency
            // bits where it differs.
            if (first) {
                a0 = a;
                first = false;
                continue;
            }
            if (a.name != a0.name)
                consistent &= ~unsigned(RichConsistent::Face);
            if (a.points != a0.points)
                consistent &= ~unsigned(RichConsistent::Size);
            if (a.colour != a0.colour)
                consistent &= ~unsigned(RichConsistent::Color);
            if (a.bold != a0.bold)
                consistent &= ~unsigned(RichConsistent::Bold);
            if (a.italic != a0.italic)
                consistent &= ~unsigned(RichConsistent::Italic);
            if (a.underline != a0.underline)
                consistent &= ~unsigned(RichConsistent::Underline);
            if (a.strikeOut != a0.strikeOut)
                consistent &= ~unsigned(RichConsistent::StrikeOut);
        }
    }
    // A selection that meets no fragment uses the cursor's format.
    if (first)
        a0 = EffectiveCharAttributes(c.charFormat(), def);
    TTextAttributes t = FromRtf(a0);
    t.Consistent = consistent;
    return t;
}

void RichEdit::MergeSelFormat(const QTextCharFormat &format)
{
    // mergeCurrentCharFormat changes the selection, or the typing format when nothing is selected.
    mergeCurrentCharFormat(format);
}

void RichEdit::SetSelAttributes(const TTextAttributes &attributes)
{
    MergeSelFormat(ToFormat(attributes));
    // A merge cannot remove a colour, so an invalid colour is removed separately.
    if (!attributes.Color.isValid())
        SetSelColor(QColor());
}

void RichEdit::SetSelStyle(RichStyle style, bool on)
{
    QTextCharFormat f;
    switch (style) {
    case RichStyle::Bold: f.setFontWeight(on ? QFont::Bold : QFont::Normal); break;
    case RichStyle::Italic: f.setFontItalic(on); break;
    case RichStyle::Underline: f.setFontUnderline(on); break;
    case RichStyle::StrikeOut: f.setFontStrikeOut(on); break;
    }
    MergeSelFormat(f);
}

void RichEdit::SetSelFontName(const QString &name)
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{name});
    MergeSelFormat(f);
}

void RichEdit::SetSelSize(double points)
{
    // Non-positive sizes are ignored.
    if (points <= 0)
        return;
    QTextCharFormat f;
    f.setFontPointSize(points);
    MergeSelFormat(f);
}

void RichEdit::SetSelColor(const QColor &colour)
{
    if (colour.isValid()) {
        QTextCharFormat f;
        f.setForeground(colour);
        MergeSelFormat(f);
        return;
    }
    // The automatic colour: the property is removed, which a merge cannot do.
    QTextCursor c = textCursor();
    if (!c.hasSelection()) {
        QTextCharFormat f = currentCharFormat();
        f.clearForeground();
        setCurrentCharFormat(f);
        return;
    }
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    struct Piece
    {
        int start;
        int end;
        QTextCharFormat format;
    };
    // The pieces are gathered before any format changes, because rewriting formats would alter the
    // fragments being walked.
    QList<Piece> pieces;
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            int s = std::max(start, f.position());
            int e = std::min(end, f.position() + f.length());
            if (s < e)
                pieces.append({s, e, f.charFormat()});
        }
    QTextCursor edit(document());
    // All pieces change as one undo step.
    edit.beginEditBlock();
    for (Piece &piece : pieces) {
        edit.setPosition(piece.start);
        edit.setPosition(piece.end, QTextCursor::KeepAnchor);
        // Only the foreground goes. setCharFormat replaces rather than merges, so each piece keeps
        // its other properties.
        piece.format.clearForeground();
        edit.setCharFormat(piece.format);
    }
    edit.endEditBlock();
}

TTextAttributes RichEdit::DefAttributes() const
{
    // The document's default font (which setFont() also sets) and the default colour.
    const QFont f = document()->defaultFont();
    TTextAttributes t;
    t.Name = f.family();
    t.Size = FontPoints(f);
    t.Color = m_defaultColor;
    t.Style = (f.bold() ? unsigned(RichStyle::Bold) : 0) | (f.italic() ? unsigned(RichStyle::Italic) : 0)
              | (f.underline() ? unsigned(RichStyle::Underline) : 0)
              | (f.strikeOut() ? unsigned(RichStyle::StrikeOut) : 0);
    t.Consistent = unsigned(RichConsistent::All);
    return t;
}

void RichEdit::SetDefAttributes(const TTextAttributes &attributes)
{
    // The colour is kept apart, because the default font carries none.
    m_defaultColor = attributes.Color;
    QFont f = document()->defaultFont();
    if (!attributes.Name.isEmpty())
        f.setFamilies(QStringList{attributes.Name});
    if (attributes.Size > 0)
        f.setPointSizeF(attributes.Size);
    f.setBold(attributes.HasStyle(RichStyle::Bold));
    f.setItalic(attributes.HasStyle(RichStyle::Italic));
    f.setUnderline(attributes.HasStyle(RichStyle::Underline));
    f.setStrikeOut(attributes.HasStyle(RichStyle::StrikeOut));
    document()->setDefaultFont(f);
    // In an empty document the block and typing formats follow the new defaults. Existing text
    // keeps its own formats.
    if (TextLength() == 0) {
        QTextCursor c(document());
        c.setBlockCharFormat(ToFormat(DefAttributes()));
        setCurrentCharFormat(ToFormat(DefAttributes()));
    }
}

TParaAttributes RichEdit::Paragraph() const
{
    QTextBlockFormat f = textCursor().blockFormat();
    TParaAttributes p;
    Qt::Alignment h = f.alignment() & Qt::AlignHorizontal_Mask;
    // Alignment is reduced to one of four, checked in order: centre, justify, right, otherwise
    // left.
    p.Alignment = (h & Qt::AlignHCenter)   ? Qt::AlignHCenter
                  : (h & Qt::AlignJustify) ? Qt::AlignJustify
                  : (h & Qt::AlignRight)   ? Qt::AlignRight
                                           : Qt::AlignLeft;
    // Pixels become points by ×0.75 (72/96), so 40 px is 30 pt.
    p.FirstIndent = f.textIndent() * 0.75;
    p.LeftIndent = f.leftMargin() * 0.75;
    p.RightIndent = f.rightMargin() * 0.75;
    return p;
}

void RichEdit::SetParagraph(const TParaAttributes &attributes)
{
    QTextBlockFormat f;
    f.setAlignment(attributes.Alignment);
    // Points become pixels again, so 30 pt is 40 px.
    f.setTextIndent(attributes.FirstIndent / 0.75);
    f.setLeftMargin(attributes.LeftIndent / 0.75);
    f.setRightMargin(attributes.RightIndent / 0.75);
    // Only alignment and the three indents are compared.
    const auto differs = [&](const QTextBlockFormat &old) {
        return old.alignment() != f.alignment() || old.textIndent() != f.textIndent()
               || old.leftMargin() != f.leftMargin() || old.rightMargin() != f.rightMargin();
    };
    // If no block format anywhere differs, no paragraph needs walking.
    if (!AnyFormat(*document(),
                   [&](const QTextFormat &x) { return x.isBlockFormat() && differs(x.toBlockFormat()); }))
        return;
    // Only paragraphs that change are touched: after a load every paragraph is set.
    const QTextCursor c = textCursor();
    const int end = c.selectionEnd();
    QTextCursor edit(document());
    edit.beginEditBlock();
    // The walk runs from the block of the selection start through the block holding its end,
    // inclusive.
    for (QTextBlock b = document()->findBlock(c.selectionStart()); b.isValid() && b.position() <= end;
         b = b.next()) {
        if (differs(b.blockFormat())) {
            edit.setPosition(b.position());
            // The merge keeps the block's other properties.
            edit.mergeBlockFormat(f);
        }
    }
    edit.endEditBlock();
}

void RichEdit::ClearNumbering()
{
    // Without any list or indent in the document there is nothing to clear.
    if (!AnyFormat(*document(), [](const QTextFormat &x) {
            return x.isListFormat() || (x.isBlockFormat() && x.toBlockFormat().indent() != 0);
        }))
        return;
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() <= end; b = b.next()) {
        if (QTextList *list = b.textList())
            list->remove(b);
        // The format is read after leaving the list, and then only its indent is reset.
        QTextBlockFormat f = b.blockFormat();
        if (f.indent() != 0) {
            f.setIndent(0);
            edit.setPosition(b.position());
            edit.setBlockFormat(f);
        }
    }
    edit.endEditBlock();
}

int RichEdit::FindText(const QString &text, int start, int length, unsigned options) const
{
    // An empty search is never found.
    if (text.isEmpty())
        return -1;
    QTextDocument::FindFlags flags;
    if (options & stMatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (options & stWholeWord)
        flags |= QTextDocument::FindWholeWords;
    QTextCursor from(document());
    // The start is clamped to the text.
    from.setPosition(std::clamp(start, 0, TextLength()));
    QTextCursor found = document()->find(text, from, flags);
    if (found.isNull())
        return -1;
    // A match must end by start + length, and a negative length searches to the end. For example,
    // start 10, length 5 and a match over 12–16 gives -1.
    if (length >= 0 && found.selectionEnd() > start + length)
        return -1;
    return found.selectionStart();
}

void RichEdit::StreamIn(const QByteArray &data)
{
    if (IsRtf(data)) {
        ReadRtf(data, document());
        // The typing format follows the loaded text at the cursor.
        setCurrentCharFormat(textCursor().charFormat());
    } else {
        SetText(DecodePlainText(data));
    }
    // A load is nothing to undo.
    ForgetEdits();
}

QByteArray RichEdit::StreamOut() const
{
    return WriteRtf(document());
}

QByteArray RichEdit::StreamOutPlain() const
{
    // Plain output is UTF-8 with CRLF breaks.
    return Text().toUtf8();
}

void RichEdit::LoadFromFile(const QString &fileName)
{
    const QByteArray data = ReadDocument(fileName);
    try {
        StreamIn(data);
    } catch (const ERtfError &e) {
        // RTF parse errors are reported with the file name.
        throw Exception(UnreadableMessage(fileName, e));
    }
}

bool RichEdit::LoadFromFile(const QString &fileName, const LoadSteps &steps)
{
    const QByteArray data = ReadDocument(fileName);
    // The file is loaded into a new document that copies the current one's settings. A false from
    // steps abandons it and leaves the shown document as it was.
    auto doc = std::make_unique<QTextDocument>();
    const QTextDocument &old = *document();
    doc->setDefaultFont(old.defaultFont());
    doc->setDefaultTextOption(old.defaultTextOption());
    doc->setDocumentMargin(old.documentMargin());
    doc->setUseDesignMetrics(old.useDesignMetrics());
    doc->setIndentWidth(old.indentWidth());
    doc->setDefaultStyleSheet(old.defaultStyleSheet());
    // Undo is off during the load, so the load itself is nothing to undo.
    doc->setUndoRedoEnabled(false);
    if (IsRtf(data)) {
        // RTF reports progress only at the start and the end.
        if (!steps(0, data.size()))
            return false;
        try {
            ReadRtf(data, doc.get());
        } catch (const ERtfError &e) {
            throw Exception(UnreadableMessage(fileName, e));
        }
    } else {
        const QString text = NormaliseBreaks(DecodePlainText(data));
        const QTextCharFormat format = ToFormat(DefAttributes());
        QTextCursor c(doc.get());
        c.setBlockCharFormat(format);
        // A quarter of a second's work or so a step, each ending at a line break.
        constexpr qsizetype kStep = 1 << 19;
        for (qsizetype at = 0; at < text.size();) {
            if (!steps(at, text.size()))
                return false;
            qsizetype end = std::min(text.size(), at + kStep);
            if (end < text.size()) {
                // A step ends just after the last \n at or before its limit. For example, a limit
                // of 524288 with a break at 524200 ends at 524201. Without a break past at, the
                // step is cut at the limit.
                const qsizetype brk = text.lastIndexOf(QLatin1Char('\n'), end);
                if (brk > at)
                    end = brk + 1;
            }
            c.insertText(text.mid(at, end - at), format);
            at = end;
        }
    }
    // The final report carries the total, and false still cancels.
    if (!steps(data.size(), data.size()))
        return false;
    doc->setUndoRedoEnabled(old.isUndoRedoEnabled());
    Adopt(std::move(doc));
    setCurrentCharFormat(IsRtf(data) ? textCursor().charFormat() : ToFormat(DefAttributes()));
    return true;
}

void RichEdit::Adopt(std::unique_ptr<QTextDocument> doc)
{
    // The QPointer turns null if setDocument deletes the old document, so the check below does not
    // touch freed memory.
    const QPointer<QTextDocument> old = document();
    // The loaded document's default font is captured here and set again after setDocument.
    const QFont font = doc->defaultFont();
    disconnect(old, &QTextDocument::contentsChange, this, &RichEdit::TrackLetters);
    // A print layout belongs to the old document.
    m_layout.reset();
    doc->setParent(this);
    QTextDocument *adopted = doc.release();
    UseLineLayout(adopted);
    // The control deletes the document it made itself; one adopted before is ours.
    setDocument(adopted);
    if (old && old->parent() == this)
        delete old;
    adopted->setDefaultFont(font);
    connect(adopted, &QTextDocument::contentsChange, this, &RichEdit::TrackLetters);
    // The first letter is searched for across the whole new text.
    m_letterAt = FirstLetter(0, adopted->characterCount());
}

void RichEdit::UseLineLayout(QTextDocument *doc)
{
    auto *layout = new TLineLayout(doc);
    if (m_images)
        layout->registerHandler(QTextFormat::ImageObject, m_images);
    // The neighbourhood is the viewport height, and at least 200 pixels.
    layout->SetNeighbourhood(std::max(viewport()->height(), 200));
    doc->setDocumentLayout(layout);
    m_anchor = Anchor();
    // An edit moves what follows it as the control means it to: the place is taken anew.
    connect(doc, &QTextDocument::contentsChange, this, [this] { m_anchor = Anchor(); });
    // A height change above the anchor, or of the anchor paragraph itself when anchored at the
    // bottom, shifts the anchor, so HoldAnchor scrolls to keep it still.
    connect(layout, &TLineLayout::HeightChanged, this, [this](int number) {
        if (m_anchor.number >= 0
            && (number < m_anchor.number || (m_anchor.bottom && number == m_anchor.number)))
            HoldAnchor();
        else
            viewport()->update(); // what lies below it on view moved
    });
}

void RichEdit::SetAnchor()
{
    auto *layout = qobject_cast<TLineLayout *>(document()->documentLayout());
    if (!layout)
        return;
    const QScrollBar *bar = verticalScrollBar();
    const double offset = bar->value();
    // At the end the end stays on view; elsewhere the paragraph at the top stays put.
    m_anchor.bottom = bar->value() >= bar->maximum() && bar->maximum() > 0;
    m_anchor.number = m_anchor.bottom ? document()->blockCount() - 1 : layout->NumberAt(offset);
    // The anchor's y is measured from the view's top edge: with offset 300 and a paragraph top at
    // 280, y is -20. At the bottom, the paragraph's height is added.
    m_anchor.y = layout->Top(m_anchor.number) - offset;
    if (m_anchor.bottom)
        m_anchor.y += layout->Height(m_anchor.number);
}

void RichEdit::HoldAnchor()
{
    auto *layout = qobject_cast<TLineLayout *>(document()->documentLayout());
    if (!layout || m_anchor.number < 0)
        return;
    // Pixels cannot be scrolled during a paint.
    if (m_painting) {
        // Too late for this paint: the next one draws it.
        viewport()->update();
        return;
    }
    double y = layout->Top(m_anchor.number);
    if (m_anchor.bottom)
        y += layout->Height(m_anchor.number);
    // The pixels on view already show the text at the new offset: the bar is told so, and
    // scrollContentsBy moves them only if the range will not take that offset.
    const int held = static_cast<int>(std::lround(y - m_anchor.y));
    // With m_drawnAt equal to the new value, scrollContentsBy computes a dy of 0 for this change.
    m_drawnAt = held;
    // The range is updated first, so the bar can take the new offset.
    layout->ReportSizeNow();
    verticalScrollBar()->setValue(held);
}

void RichEdit::LayOutView()
{
    auto *layout = qobject_cast<TLineLayout *>(document()->documentLayout());
    if (!layout)
        return;
    if (m_anchor.number < 0)
        SetAnchor();
    // Each height found above the anchor moves the view; again until nothing new is on it.
    for (int pass = 0; pass < 16; ++pass) {
        const double top = verticalScrollBar()->value();
        if (!layout->LayOutBetween(top, top + viewport()->height()))
            break;
    }
    // A text that shrank may take the offset back with its range.
    layout->ReportSizeNow();
}

void RichEdit::paintEvent(QPaintEvent *event)
{
    // While m_laying is set, scrolls caused by the layout only repaint.
    m_laying = true;
    LayOutView();
    m_laying = false;
    if (m_drawnAt != verticalScrollBar()->value()) {
        // The offset moved while nothing could be scrolled: all of it is drawn anew.
        m_drawnAt = verticalScrollBar()->value();
        viewport()->update();
    }
    m_painting = true;
    QTextEdit::paintEvent(event);
    m_painting = false;
    // The anchor is taken again from what was just shown.
    SetAnchor();
}

void RichEdit::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    if (auto *layout = qobject_cast<TLineLayout *>(document()->documentLayout()))
        layout->SetNeighbourhood(std::max(viewport()->height(), 200));
}

void RichEdit::scrollContentsBy(int dx, int /*dy*/)
{
    // The pixels move by what lies between the offset they were drawn at and the bar's,
    // whatever the scroll area last heard of the bar.
    const int value = verticalScrollBar()->value();
    // The passed dy is ignored, and the shift is computed from m_drawnAt instead.
    const int dy = m_drawnAt - value;
    // During layout or paint the pixels are not moved. The whole view is repainted and the
    // anchor's y follows the shift.
    if (m_laying || m_painting) {
        if (dx != 0 || dy != 0)
            viewport()->update();
        m_drawnAt = value;
        m_anchor.y += dy;
        return;
    }
    m_drawnAt = value;
    // What was on view moves with the scroll; once none of it is left, the place is taken anew.
    m_anchor.y += dy;
    // A scroll of a full viewport height or more drops the anchor.
    if (std::abs(dy) >= viewport()->height())
        m_anchor = Anchor();
    QTextEdit::scrollContentsBy(dx, dy);
}

void RichEdit::SaveToFile(const QString &fileName) const
{
    QString error;
    // The RTF is written atomically, and any error text becomes the exception.
    if (!SaveFileAtomically(fileName, StreamOut(), error))
        throw Exception(error);
}

QMimeData *RichEdit::createMimeDataFromSelection() const
{
    QMimeData *data = QTextEdit::createMimeDataFromSelection();
    QTextCursor c = textCursor();
    if (c.hasSelection())
        data->setData(QLatin1String(kRtfMime), WriteRtf(document(), c.selectionStart(), c.selectionEnd()));
    return data;
}

bool RichEdit::canInsertFromMimeData(const QMimeData *source) const
{
    if (!source)
        return false;
    // The RTF formats are accepted in addition to those Qt takes.
    return source->hasFormat(QLatin1String(kRtfMime)) || source->hasFormat(QLatin1String(kRtfMimeAlt))
           || QTextEdit::canInsertFromMimeData(source);
}

void RichEdit::insertFromMimeData(const QMimeData *source)
{
    // A read-only control ignores drops and pastes.
    if (!source || isReadOnly())
        return;
    if (const std::optional<QTextDocumentFragment> content = ContentOf(source))
        PasteContent(*content);
}

std::optional<QTextDocumentFragment> RichEdit::ContentOf(const QMimeData *source) const
{
    // text/rtf is tried before application/rtf, and the first that parses wins.
    for (const char *mime : {kRtfMime, kRtfMimeAlt}) {
        if (!source->hasFormat(QLatin1String(mime)))
            continue;
        QTextDocument scratch;
        // The scratch document takes the default font, so RTF text without a font matches the
        // rest.
        scratch.setDefaultFont(document()->defaultFont());
        try {
            ReadRtf(source->data(QLatin1String(mime)), &scratch);
        } catch (const ERtfError &) {
            continue; // fall back to the other formats
        }
        return QTextDocumentFragment(&scratch);
    }
    // HTML is used only when rich text is accepted, and the clipboard image is fetched only if the
    // reader asks for it.
    if (source->hasHtml() && acceptRichText()) {
        THtmlContent content = ReadHtml(source->html(), [source] {
            return source->hasImage() ? qvariant_cast<QImage>(source->imageData()) : QImage();
        });
        if (!content.PictureName.isEmpty()) {
            // The picture is kept for loadResource and also added as a resource of the document.
            m_pictures.insert(content.PictureName, content.Picture);
            document()->addResource(QTextDocument::ImageResource, content.PictureName, content.Picture);
        }
        return content.Fragment;
    }
    // Plain text is the last choice.
    if (source->hasText())
        return QTextDocumentFragment::fromPlainText(source->text());
    return std::nullopt;
}

QVariant RichEdit::loadResource(int, const QUrl &name)
{
    // A name in the text is never a file to open: a picture the box does not hold
    // shows as nothing (an empty one would make Qt's layout open the name itself).
    if (const auto it = m_pictures.constFind(name); it != m_pictures.cend())
        return *it;
    // The fallback is a 1×1 transparent image.
    QImage nothing(1, 1, QImage::Format_ARGB32);
    nothing.fill(Qt::transparent);
    return nothing;
}

int RichEdit::FormatRange(const TFormatRange *range, bool render)
{
    // A null range frees the layout and returns 0.
    if (!range) {
        m_layout.reset();
        return 0;
    }
    // Each call lays the range out anew into a fresh layout.
    m_layout = std::make_unique<Layout>();
    const int result = ::FormatRange(*document(), *range, m_layout->text);
    if (render)
        DisplayBand(range->Rect);
    return result;
}

bool RichEdit::DisplayBand(const FormatRect &rect)
{
    // This is false when no FormatRange laid anything out.
    return m_layout && ::DisplayBand(m_layout->text, rect);
}
