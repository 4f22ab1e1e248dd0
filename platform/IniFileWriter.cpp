#include "platform/AtomicSave.h"
#include "platform/IniFileText.h"
#include "platform/IniFiles.h"
#include "platform/RegularFile.h"
#include "platform/Windows1252.h"

#include <QStringBuilder>
#include <QStringDecoder>
#include <QStringEncoder>

#include <charconv>

using namespace IniText;

QByteArray TIniFile::EncodeFileText(const QString &Text, TEncoding Encoding)
{
    const auto utf16 = [&](QStringConverter::Encoding e, bool mark) {
        QStringEncoder encoder(e, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(Text));
    };
    QByteArray bytes;
    switch (Encoding) {
    case TEncoding::Utf8: return Text.toUtf8();
    case TEncoding::Utf8Mark: return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
    case TEncoding::Utf16LEMark: return utf16(QStringConverter::Utf16LE, true);
    case TEncoding::Utf16BEMark: return utf16(QStringConverter::Utf16BE, true);
    case TEncoding::Utf16LE:
    case TEncoding::Utf16BE:
        bytes = utf16(Encoding == TEncoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                      false);
        break;
    case TEncoding::Windows1252:
        bytes.reserve(Text.size());
        for (const QChar c : Text) {
            const int b = EncodeWindows1252(c.unicode());
            if (b < 0)
                return Text.toUtf8();
            bytes.append(char(b));
        }
        break;
    }
    // Without a mark the bytes are told apart by their look alone.
    QString back;
    TEncoding read;
    if (DecodeFileBytes(bytes, back, &read) && read == Encoding && back == Text)
        return bytes;
    if (Encoding == TEncoding::Windows1252)
        return Text.toUtf8();
    return utf16(Encoding == TEncoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                 true);
}

template <class Put> void TIniFile::EachPiece(Put &&put) const
{
    static const QString ends[] = {QString(), QStringLiteral("\n"), QStringLiteral("\r\n"),
                                   QStringLiteral("\r")};
    const QString &newEnd = ends[m_lineEnd];
    // The last line of the file may end without a line end; one follows it when
    // another line comes after.
    bool owed = false;
    const auto end = [&](Line::End end) {
        owed = end == Line::FileEnd;
        if (!owed)
            put(end == Line::New ? newEnd : ends[end], Piece::Made);
    };
    const auto asRead = [](bool cp1252) { return cp1252 ? Piece::ReadCp1252 : Piece::ReadUtf8; };
    for (const Section &s : m_sections) {
        if (s.erased)
            continue;
        if (s.header) {
            if (owed)
                put(newEnd, Piece::Made);
            if (s.headerText.isEmpty())
                put(QString(QLatin1Char('[') + s.name + QLatin1Char(']')), Piece::Made);
            else
                put(s.headerText, asRead(s.headerCp1252));
            end(s.headerEnd);
        }
        EachLine(s, [&](const Line &l, qsizetype) {
            if (owed)
                put(newEnd, Piece::Made);
            if (l.text.isEmpty() && l.kind == Line::Entry)
                put(l.key, Piece::Made, &l.raw);
            else
                put(l.text, asRead(l.cp1252));
            end(l.end);
        });
    }
}

QString TIniFile::Serialize() const
{
    QString out;
    qsizetype size = 0;
    for (const Section &s : m_sections) {
        size += s.headerText.size() + s.name.size() + 4;
        for (const Line &l : s.lines)
            size += l.text.size() + l.key.size() + l.raw.size() + 3;
    }
    out.reserve(size);
    EachPiece([&](const QString &text, Piece, const QString *value = nullptr) {
        out += text;
        if (value)
            out += u'=' % *value;
    });
    return out;
}

QByteArray TIniFile::NewLineBytes(const QString &Text) const
{
    if (m_encoding != TEncoding::Windows1252)
        return Text.toUtf8();
    QByteArray bytes;
    bytes.reserve(Text.size());
    bool ascii = true;
    for (const QChar c : Text) {
        const int b = EncodeWindows1252(c.unicode());
        if (b < 0)
            break;
        ascii = ascii && b < 0x80;
        bytes.append(char(b));
    }
    // Bytes that happen to be UTF-8 would read back as other text.
    bool fits = bytes.size() == Text.size();
    if (fits && !ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString back = utf8.decode(bytes);
        fits = utf8.hasError();
    }
    if (fits)
        return bytes;
    // From here on the file holds UTF-8, as reading it again would find.
    m_encoding = TEncoding::Utf8;
    return Text.toUtf8();
}

QByteArray TIniFile::FileBytes() const
{
    const bool utf16 = m_encoding != TEncoding::Utf8 && m_encoding != TEncoding::Utf8Mark
                       && m_encoding != TEncoding::Windows1252;
    if (utf16)
        return EncodeFileText(Serialize(), m_encoding);
    QByteArray out;
    if (m_encoding == TEncoding::Utf8Mark)
        out = "\xEF\xBB\xBF";
    if (!m_anyCp1252 && m_encoding != TEncoding::Windows1252)
        out += Serialize().toUtf8();
    else
        EachPiece([&](const QString &text, Piece kind, const QString *value = nullptr) {
            switch (kind) {
            case Piece::ReadUtf8: out += text.toUtf8(); break;
            case Piece::ReadCp1252:
                for (const QChar c : text)
                    out += char(EncodeWindows1252(c.unicode()));
                break;
            case Piece::Made: out += NewLineBytes(value ? QString(text % u'=' % *value) : text); break;
            }
        });
    // Only NULs can make the whole read as something else (UTF-16 without a mark, or
    // no text); UTF-8 after a mark always reads back.
    if (out.contains('\0')) {
        const QString text = Serialize();
        QString back;
        if (!DecodeFileBytes(out, back) || back != text)
            return "\xEF\xBB\xBF" + text.toUtf8();
    }
    return out;
}

void TIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    // A run of writes mostly names one section: it is checked once.
    if (!SameText(Section, m_lastCheckedSection)) {
        CheckSection(Section);
        m_lastCheckedSection = Section;
    }
    CheckIdent(Ident);
    CheckValue(Value);
    Refresh();
    const QString raw = EncodeValue(Value);
    int s = FindSection(Section);
    if (s < 0)
        s = Revive(Folded(Section));
    if (s < 0) {
        struct Section sec;
        sec.name = Section;
        sec.header = true;
        m_sections.append(sec);
        s = int(m_sections.size()) - 1;
        if (m_sectionsIndexed)
            m_sectionIndex.insert(Folded(Section), s);
        m_lastSectionFound = kNotLookedUp;
        Journal(Undo::AppendSection, s);
    }
    auto &sec = m_sections[s];
    const quint32 hash = NameHash(Ident);
    const qsizetype slot = ProbeKey(sec, Ident, hash);
    const int k = sec.keySlots[slot].line;
    if (k >= 0) {
        Line &l = sec.lines[k];
        // An old line written again stays as it is when the write repeats it; spelt
        // anew, it is written afresh.
        const bool claim = l.pending;
        const bool same = l.raw == raw && (!claim || l.key == Ident);
        if (same && !claim)
            return;
        if (claim) {
            Journal(Undo::Claim, s, k, nullptr, sec.lastWritten);
            l.pending = false;
            if (k < sec.newFrom && k > sec.lastWritten)
                sec.lastWritten = k;
        }
        if (!same) {
            Journal(Undo::SetLine, s, k, &l);
            l.raw = raw;
            l.text.clear();
            if (claim)
                l.key = Ident;
        }
    } else {
        Line l;
        l.kind = Line::Entry;
        l.key = Ident;
        l.raw = raw;
        qsizetype at = sec.lines.size();
        if (sec.newFrom >= 0) {
            // Written again in place: it goes after the last key written so far.
            l.after = sec.lastWritten;
        } else {
            // New keys go after the last entry, ahead of trailing blank lines.
            while (at > 0 && sec.lines.at(at - 1).kind == Line::Other
                   && IsBlankLine(sec.lines.at(at - 1).text))
                --at;
        }
        // Only blank lines follow, so no indexed entry moves.
        if (sec.indexed)
            IndexKey(sec, ProbeKey(sec, Ident, hash), int(at), hash);
        sec.lines.insert(at, std::move(l));
        Journal(Undo::InsertLine, s, int(at));
    }
    Changed();
}

void TIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    // As QString::number writes it, for a fraction of its cost.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    WriteString(Section, Ident, QString::fromLatin1(digits, end - digits));
}

void TIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::EraseSection(const QString &Section)
{
    Refresh();
    const int first = FindSection(Section);
    if (first < 0)
        return;
    for (int s = first; s >= 0; s = m_sections.at(s).nextSame) {
        m_sections[s].erased = true;
        Journal(Undo::EraseSection, s);
    }
    const QString folded = Folded(Section);
    m_sectionIndex.remove(folded);
    m_lastSectionFound = kNotLookedUp;
    // Written again in this update, its lines are reused while the writes repeat them.
    if (m_updateDepth > 0)
        m_erasedByName.insert(folded, first);
    m_anyErased = true;
    Changed();
}

void TIniFile::DeleteKey(const QString &Section, const QString &Ident)
{
    Refresh();
    const int s = FindSection(Section);
    if (s < 0)
        return;
    bool any = false;
    const quint32 hash = NameHash(Ident);
    for (int k; (k = FindKey(m_sections.at(s), Ident, hash)) >= 0;) {
        struct Section &sec = m_sections[s];
        if (sec.newFrom >= 0) {
            // Being written again: left to go with the other lines not written.
            Journal(Undo::SetLine, s, k, &sec.lines.at(k));
            sec.lines[k].pending = true;
        } else {
            Journal(Undo::RemoveLine, s, k, &sec.lines.at(k));
            sec.lines.removeAt(k);
            sec.indexed = false;
        }
        any = true;
    }
    if (any)
        Changed();
}

void TIniFile::Changed()
{
    m_dirty = true;
    if (m_updateDepth == 0)
        Flush();
}

void TIniFile::UpdateFile()
{
    if (m_dirty)
        Flush();
}

void TIniFile::BeginUpdate()
{
    ++m_updateDepth;
}

void TIniFile::EndUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        m_journal.clear();
        m_journalLines.clear();
        m_journalSections.clear();
        m_erasedByName.clear();
        if (m_dirty)
            Flush();
    }
}

void TIniFile::Flush()
{
    if (m_updateDepth == 0)
        Settle();
    if (m_unreadable) {
        // Reading said so already: the changes stay for this run only.
        if (m_writeErrorHandler)
            return;
        // Memory goes back to what could be read of the disk: nothing.
        m_dirty = false;
        Parse(QString());
        throw EIniFileException(
            QStringLiteral("The settings file \"%1\" cannot be read, so it is not written over.")
                .arg(m_fileName));
    }
    QString error;
    const QByteArray bytes = FileBytes();
    // What could not be read back is not written: the old file stays.
    if (bytes.size() > kMaxDocumentBytes)
        error = QStringLiteral("The settings file \"%1\" was not saved: at %2 MB it would be larger than the "
                               "%3 MB the program reads, so the file keeps what it held.")
                    .arg(m_fileName)
                    .arg(bytes.size() >> 20)
                    .arg(kMaxDocumentBytes >> 20);
    if (!error.isEmpty() || !SaveFileAtomically(m_fileName, bytes, error)) {
        if (m_writeErrorHandler) {
            // Kept, to be written with the next write that succeeds.
            m_writeErrorHandler(error);
            return;
        }
        // Memory goes back to what the disk holds.
        m_dirty = false;
        m_loaded = false;
        throw EIniFileException(error);
    }
    m_dirty = false;
    ++m_rewrites;
    m_stamp = Stamp(m_fileName);
}

TIniFile::UpdateMark TIniFile::MarkUpdate() const
{
    return UpdateMark{m_dirty, m_journal.size(), m_generation};
}

void TIniFile::Journal(Undo::Kind Kind, int Section, int LineIndex, const Line *Old, qsizetype Count)
{
    if (m_updateDepth == 0)
        return;
    m_journal.append(Undo{Kind, Section, LineIndex, Count});
    if (Old)
        m_journalLines.append(*Old);
}

int TIniFile::Revive(const QString &Folded)
{
    const int s = m_erasedByName.value(Folded, -1);
    if (s < 0 || !m_sections.at(s).erased)
        return -1;
    struct Section &sec = m_sections[s];
    // Undoing a first revival only clears the marks; a second one needs the lines as they were.
    if (m_updateDepth > 0) {
        if (sec.newFrom >= 0)
            m_journalSections.append(sec);
        Journal(Undo::Revive, s, 0, nullptr, sec.newFrom >= 0 ? 1 : 0);
    }
    sec.erased = false;
    // Erased twice in one update: what the first rewrite added takes its place first.
    if (sec.newFrom >= 0)
        SettleLines(sec);
    for (Line &l : sec.lines)
        l.pending = l.kind == Line::Entry;
    sec.newFrom = sec.lines.size();
    sec.lastWritten = -1;
    // The others of its name stay erased: it is the only one found by that name.
    if (m_sectionsIndexed) {
        sec.nextSame = -1;
        m_sectionIndex.insert(Folded, s);
    }
    m_lastSectionFound = kNotLookedUp;
    return s;
}

void TIniFile::SettleLines(Section &S)
{
    // New keys all after the last old line (a list written again in its own order,
    // or grown at its end) are in place already.
    const qsizetype last = S.newFrom - 1;
    if (std::all_of(S.lines.cbegin() + S.newFrom, S.lines.cend(),
                    [last](const Line &l) { return l.after == last; })) {
        for (qsizetype i = S.newFrom; i < S.lines.size(); ++i)
            S.lines[i].after = -1;
        if (S.lines.removeIf([](const Line &l) { return l.pending; }) > 0)
            S.indexed = false;
        S.newFrom = -1;
        S.lastWritten = -1;
        return;
    }
    QList<Line> lines;
    lines.reserve(S.lines.size());
    EachLine(S, [&](const Line &l, qsizetype) {
        lines.append(l);
        lines.last().after = -1;
    });
    S.lines.swap(lines);
    S.newFrom = -1;
    S.lastWritten = -1;
    S.indexed = false;
}

void TIniFile::Settle()
{
    // Inside an update scope the journal holds section and line positions: erased
    // sections and lines not written again stay until the scope ends (they are not written).
    if (m_anyErased) {
        m_sections.removeIf([](const struct Section &s) { return s.erased; });
        m_sectionsIndexed = false;
        m_anyErased = false;
    }
    m_erasedByName.clear();
    for (struct Section &sec : m_sections) {
        if (sec.newFrom >= 0)
            SettleLines(sec);
    }
}

void TIniFile::UndoTo(qsizetype JournalSize)
{
    while (m_journal.size() > JournalSize) {
        const Undo u = m_journal.takeLast();
        switch (u.kind) {
        case Undo::SetLine: m_sections[u.section].lines[u.line] = m_journalLines.takeLast(); break;
        case Undo::InsertLine:
            m_sections[u.section].lines.removeAt(u.line);
            m_sections[u.section].indexed = false;
            break;
        case Undo::RemoveLine:
            m_sections[u.section].lines.insert(u.line, m_journalLines.takeLast());
            m_sections[u.section].indexed = false;
            break;
        case Undo::AppendSection:
            m_sections.removeLast();
            m_sectionsIndexed = false;
            break;
        case Undo::EraseSection:
            m_sections[u.section].erased = false;
            m_sectionsIndexed = false;
            break;
        case Undo::Revive: {
            Section &sec = m_sections[u.section];
            if (u.count) {
                sec = m_journalSections.takeLast();
                sec.indexed = false;
            } else {
                for (Line &l : sec.lines)
                    l.pending = false;
                sec.erased = true;
                sec.newFrom = -1;
                sec.lastWritten = -1;
            }
            m_sectionsIndexed = false;
            break;
        }
        case Undo::Claim:
            m_sections[u.section].lines[u.line].pending = true;
            m_sections[u.section].lastWritten = int(u.count);
            break;
        }
    }
}

void TIniFile::RollBackUpdate(const UpdateMark &Mark)
{
    if (m_updateDepth > 0)
        --m_updateDepth;
    const bool undone = Mark.generation == m_generation;
    if (undone)
        UndoTo(Mark.journalSize);
    if (m_updateDepth == 0) {
        m_journal.clear();
        m_journalLines.clear();
        m_journalSections.clear();
        m_erasedByName.clear();
    }
    if (Mark.dirty && undone) {
        m_dirty = true;
    } else if (m_unreadable) {
        m_dirty = false;
        Parse(QString());
    } else {
        // Nothing was pending, or the file was read again meanwhile: what the
        // disk holds is the state to go back to.
        m_dirty = false;
        m_loaded = false;
    }
}

TIniUpdate::TIniUpdate(TIniFile &Ini) : m_ini(&Ini), m_mark(Ini.MarkUpdate())
{
    m_ini->BeginUpdate();
}

TIniUpdate::~TIniUpdate()
{
    if (m_ini)
        m_ini->RollBackUpdate(m_mark);
}

void TIniUpdate::Commit()
{
    TIniFile *ini = m_ini;
    m_ini = nullptr;
    if (ini)
        ini->EndUpdate();
}
