/*
 * Reads an INI settings file into memory and answers lookups on it. DecodeFileBytes works out the
 * encoding from the bytes: a UTF-16 mark, UTF-16 without a mark, UTF-8 with or without a mark, or
 * UTF-8 with Windows-1252 lines mixed in. Parse then splits the text into sections of lines,
 * keeping each line's original text. Each read method first calls Refresh, which reparses only
 * when the file's stat stamp changed and no writes are pending; an unreadable file is renamed
 * aside and treated as empty. Sections are found through a lazily built index of folded names, and
 * keys through a per-section open-addressing table built on the first probe.
 */
#include "platform/IniFileText.h"
#include "platform/IniFiles.h"
#include "platform/MessageService.h"
#include "platform/RegularFile.h"
#include "platform/Windows1252.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using namespace IniText;

namespace {

// UTF-16 written without its mark: every character of the first line is
// below U+0100, one zero byte beside one that is not. Read as 8-bit text it would
// lose everything at the next write.
bool LooksLikeUtf16WithoutMark(const QByteArray &Bytes, bool &littleEndian)
{
    // At least two 16-bit units and an even byte count are needed; an odd length cannot be UTF-16.
    if (Bytes.size() < 4 || Bytes.size() % 2 != 0)
        return false;
    // The byte order is taken from the second byte: "A\0B\0" has a zero there, so the low byte
    // comes first.
    littleEndian = Bytes.at(1) == '\0';
    // Only the first 256 bytes (128 units) are checked, and the loop stops sooner at the first
    // line end.
    const qsizetype end = std::min<qsizetype>(Bytes.size(), 256);
    for (qsizetype i = 0; i < end; i += 2) {
        const char low = Bytes.at(littleEndian ? i : i + 1);
        const char high = Bytes.at(littleEndian ? i + 1 : i);
        // Every unit must have a zero high byte and a nonzero low byte, so a NUL character or
        // anything at or above U+0100 rejects the guess.
        if (high != '\0' || low == '\0')
            return false;
        if (low == '\n' || low == '\r')
            break;
    }
    return true;
}

} // namespace

// Text is cleared and false returned when the bytes are not text; Encoding is still set.
// Cp1252Lines gets one flag per line only when the 8-bit path falls back line by line, and stays
// empty otherwise.
bool TIniFile::DecodeFileBytes(const QByteArray &Bytes, QString &Text, TEncoding *Encoding,
                               std::vector<bool> *Cp1252Lines)
{
    TEncoding encoding = TEncoding::Utf8;
    qsizetype lineNumber = 0;
    if (Cp1252Lines)
        Cp1252Lines->clear();
    const auto decodeUtf16 = [&](QStringConverter::Encoding utf16, qsizetype skip) {
        QStringDecoder decoder(utf16, QStringConverter::Flag::Stateless);
        Text = decoder.decode(QByteArrayView(Bytes).sliced(skip));
        // The parity check uses the whole buffer, mark included; the mark's two bytes do not
        // change it.
        return Bytes.size() % 2 == 0 && !decoder.hasError();
    };
    // Each line is read in the encoding its own bytes have, so that one stray byte
    // changes no other line.
    const auto decode8Bit = [&](qsizetype skip) {
        const QByteArrayView all = QByteArrayView(Bytes).sliced(skip);
        // With ConvertInitialBom, a second mark right after the skipped one stays in Text as
        // U+FEFF instead of being dropped.
        const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
        QStringDecoder utf8(QStringDecoder::Utf8, flags);
        Text = utf8.decode(all);
        encoding = skip > 0 ? TEncoding::Utf8Mark : TEncoding::Utf8;
        // The whole buffer is valid UTF-8, so no line gets a Windows-1252 flag.
        if (!utf8.hasError())
            return;
        Text.clear();
        Text.reserve(all.size());
        bool anyUtf8 = false, any1252 = false;
        for (qsizetype start = 0; start < all.size();) {
            qsizetype end = start;
            while (end < all.size() && all[end] != '\n' && all[end] != '\r')
                ++end;
            const QByteArrayView line = all.sliced(start, end - start);
            bool is1252 = false;
            // A pure ASCII line reads the same either way, so it counts toward neither encoding.
            if (std::none_of(line.begin(), line.end(), [](char c) { return c & 0x80; })) {
                Text += QLatin1StringView(line);
            } else {
                // Without the reset, an error left over from an earlier line would mark this one
                // as Windows-1252.
                utf8.resetState();
                const QString decoded = utf8.decode(line);
                is1252 = utf8.hasError();
                Text += is1252 ? DecodeWindows1252(line.toByteArray()) : decoded;
                any1252 = any1252 || is1252;
                anyUtf8 = anyUtf8 || !is1252;
            }
            if (Cp1252Lines) {
                Cp1252Lines->resize(lineNumber + 1, false);
                (*Cp1252Lines)[lineNumber] = is1252;
            }
            ++lineNumber;
            start = end;
            // The line end is copied unchanged, and CR LF is consumed as one end so that it is not
            // counted as an extra empty line.
            if (start < all.size()) {
                Text += QLatin1Char(all[start]);
                if (all[start] == '\r' && start + 1 < all.size() && all[start + 1] == '\n') {
                    Text += QLatin1Char('\n');
                    ++start;
                }
                ++start;
            }
        }
        // New lines follow the file: Windows-1252 while no line needs UTF-8.
        if (skip == 0 && any1252 && !anyUtf8)
            encoding = TEncoding::Windows1252;
    };
    bool ok = true;
    bool littleEndian = true;
    if (Bytes.startsWith("\xFF\xFE")) {
        ok = decodeUtf16(QStringConverter::Utf16LE, 2);
        encoding = TEncoding::Utf16LEMark;
    } else if (Bytes.startsWith("\xFE\xFF")) {
        ok = decodeUtf16(QStringConverter::Utf16BE, 2);
        encoding = TEncoding::Utf16BEMark;
    } else if (Bytes.startsWith("\xEF\xBB\xBF")) {
        decode8Bit(3);
    } else if (LooksLikeUtf16WithoutMark(Bytes, littleEndian)
               && decodeUtf16(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, 0)) {
        encoding = littleEndian ? TEncoding::Utf16LE : TEncoding::Utf16BE;
    } else {
        decode8Bit(0);
        // A few NULs are text here (Parse reads them as the profile functions do);
        // so many are another encoding or no text at all.
        ok = Bytes.count('\0') * 4 <= Bytes.size();
    }
    if (Encoding)
        *Encoding = encoding;
    if (!ok) {
        Text.clear();
        return false;
    }
    return true;
}

// The stamp identifies the file by device and inode as well as by size and nanosecond modification
// time, so a replaced file counts as changed even with the same size and time. A missing file
// gives exists false.
TIniFile::FileStamp TIniFile::Stamp(const QString &Path)
{
    FileStamp st;
    struct stat sb;
    if (::stat(QFile::encodeName(Path).constData(), &sb) == 0) {
        st.exists = true;
        st.dev = sb.st_dev;
        st.ino = sb.st_ino;
        st.size = sb.st_size;
        st.mtimeNs = qint64(sb.st_mtim.tv_sec) * 1000000000LL + sb.st_mtim.tv_nsec;
    }
    return st;
}

// Const because it only refreshes the cached parse, which lives in mutable members.
void TIniFile::Refresh() const
{
    // Pending writes of an update scope are ours and must not be thrown away.
    if (m_dirty)
        return;
    const FileStamp now = Stamp(m_fileName);
    // A file still missing on the next call compares equal as well, so it is not parsed again.
    if (m_loaded && now == m_stamp)
        return;
    // The stamp is taken before reading, so a change made while reading differs from it and is
    // read on the next call.
    m_stamp = now;
    m_loaded = true;
    m_unreadable = false;
    QString text;
    std::vector<bool> cp1252Lines;
    QString why;
    // A folder in the file's place is left to fail on writing; it holds no settings of ours.
    if (now.exists && FileKind(m_fileName) != TFileKind::Folder) {
        QByteArray bytes;
        if (!ReadRegularFile(m_fileName, kMaxDocumentBytes, bytes, why)) {
            m_unreadable = true;
        } else if (!DecodeFileBytes(bytes, text, &m_encoding, &cp1252Lines)) {
            m_unreadable = true;
            why = QStringLiteral(
                      "Cannot read file \"%1\". It is not text (or it is marked as UTF-16 but is not).")
                      .arg(m_fileName);
        }
    }
    // New text for a missing or unreadable file is written as UTF-8.
    if (!now.exists || m_unreadable)
        m_encoding = TEncoding::Utf8;
    if (m_unreadable)
        cp1252Lines.clear();
    // Parse always runs, so a missing or unreadable file becomes a single empty headerless
    // section.
    Parse(text, cp1252Lines);
    if (m_unreadable)
        SetAside(why);
}

void TIniFile::SetAside(const QString &Why) const
{
    // Kept, never overwritten: the user may still recover what it holds.
    const QString base =
        m_fileName + QStringLiteral(".unreadable-") + QDate::currentDate().toString(Qt::ISODate);
    const QByteArray from = QFile::encodeName(m_fileName);
    QString aside = base;
    int result = -1;
    // A rename moves a symbolic link itself, never what it points to; a file set
    // aside earlier is never replaced.
    for (int n = 2; n <= 1000; ++n) {
        // The symbolic-link test also catches a dangling link, which exists() reports as absent.
        if (!QFileInfo(aside).exists() && !QFileInfo(aside).isSymLink()) {
            const QByteArray to = QFile::encodeName(aside);
            // RENAME_NOREPLACE fails with EEXIST instead of replacing a file created after the
            // check above.
            result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
            if (result != 0 && errno == EINVAL) // a file system without the no-replace flag
                result = ::rename(from.constData(), to.constData());
            // A clash moves on to the next name; success or any other error ends the loop.
            if (result == 0 || errno != EEXIST)
                break;
        }
        aside = base + QLatin1Char('-') + QString::number(n);
    }
    // The original path is now free, so clearing the flag lets the next write create a new file
    // there; the stamp is taken again so that Refresh does not reread.
    if (result == 0) {
        m_unreadable = false;
        m_stamp = Stamp(m_fileName);
        MessageDlg(
            QStringLiteral("The settings file \"%1\" cannot be read, so it was renamed to \"%2\" and new "
                           "settings start in its place.\n\n%3")
                .arg(m_fileName, aside, Why),
            TMsgDlgType::Warning, mbOK, 0);
    } else {
        // m_unreadable stays set here, which makes Flush refuse to write over the file.
        MessageDlg(QStringLiteral(
                       "The settings file \"%1\" cannot be read, and it cannot be renamed either: changes "
                       "to these settings will not be saved.\n\n%2")
                       .arg(m_fileName, Why),
                   TMsgDlgType::Warning, mbOK, 0);
    }
}

// Section 0 is headerless and holds the lines before the first header. Bumping m_generation makes
// update marks taken before this parse stale for RollBackUpdate. The line end of new lines is the
// first one found, or LF when the file has none.
void TIniFile::Parse(const QString &Text, const std::vector<bool> &Cp1252Lines) const
{
    m_anyCp1252 = false;
    size_t lineNumber = 0;
    m_sections.clear();
    m_sections.append(Section{});
    m_sectionsIndexed = false;
    ++m_generation;
    m_anyErased = false;
    m_erasedByName.clear();
    m_lineEnd = Line::Lf;
    bool firstEnd = true;
    // Lines end in LF, CR LF or a lone CR.
    for (qsizetype start = 0; start < Text.size();) {
        qsizetype end = start;
        while (end < Text.size() && Text.at(end) != QLatin1Char('\n') && Text.at(end) != QLatin1Char('\r'))
            ++end;
        const QString whole = Text.mid(start, end - start);
        QString text = whole;
        Line::End lineEnd = Line::FileEnd;
        start = end + 1;
        if (end < Text.size())
            lineEnd = Text.at(end) == QLatin1Char('\n') ? Line::Lf : Line::Cr;
        if (end + 1 < Text.size() && Text.at(end) == QLatin1Char('\r')
            && Text.at(end + 1) == QLatin1Char('\n')) {
            ++start;
            lineEnd = Line::CrLf;
        }
        // Only the first real line end counts; the unterminated last line leaves it alone.
        if (firstEnd && lineEnd != Line::FileEnd) {
            m_lineEnd = lineEnd;
            firstEnd = false;
        }
        // As the profile functions read it: NULs ahead of a line's text are skipped,
        // a NUL after it ends the line, and a line of nothing but NULs is no line.
        if (text.contains(QChar(0))) {
            qsizetype from = 0;
            while (from < text.size() && text.at(from) == QChar(0))
                ++from;
            const qsizetype nul = text.indexOf(QChar(0), from);
            text = text.mid(from, nul < 0 ? -1 : nul - from);
        }
        Line line;
        line.text = whole;
        line.end = lineEnd;
        // The flags can be shorter than the line list or empty; a missing flag means the line is
        // not Windows-1252.
        line.cp1252 = lineNumber < Cp1252Lines.size() && Cp1252Lines[lineNumber];
        m_anyCp1252 = m_anyCp1252 || line.cp1252;
        ++lineNumber;
        const QString t = TrimBlanks(text);
        // A header needs a ']' after the '['; "[]" gives an empty name, anything after ']' is
        // ignored, and "[abc" with no ']' stays an ordinary line.
        if (t.startsWith(QLatin1Char('['))) {
            const qsizetype close = t.indexOf(QLatin1Char(']'));
            if (close > 0) {
                Section s;
                s.name = TrimBlanks(t.mid(1, close - 1));
                s.header = true;
                s.headerText = whole;
                s.headerEnd = lineEnd;
                s.headerCp1252 = line.cp1252;
                m_sections.append(s);
                continue;
            }
        }
        // Lines before any header are never entries. The key and value come from the NUL-cut text:
        // " a = b " gives key "a" and raw " b ", split at the first '='.
        if (m_sections.size() > 1 && !t.isEmpty() && t.front() != QLatin1Char(';')) {
            const qsizetype eq = text.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                line.kind = Line::Entry;
                line.key = TrimBlanks(text.left(eq));
                line.raw = text.mid(eq + 1);
            }
        }
        // Comments, blank lines and lines without '=' are kept as lines, so writing reproduces
        // them.
        m_sections.last().lines.append(line);
    }
}

// Returns the index of the first section of that name that is not erased, or -1.
int TIniFile::FindSection(const QString &Name) const
{
    if (!m_sectionsIndexed) {
        m_sectionIndex.clear();
        // Backwards, so that the first of duplicate sections wins and links to the next.
        for (int i = int(m_sections.size()) - 1; i >= 1; --i) {
            const Section &s = m_sections.at(i);
            if (s.erased)
                continue;
            int &first = m_sectionIndex[Folded(s.name)];
            s.nextSame = first > 0 ? first : -1;
            first = i;
        }
        m_sectionsIndexed = true;
        m_lastSectionFound = kNotLookedUp;
    }
    // Calls in a row mostly name the same section: its folding is kept.
    if (!SameText(Name, m_lastSectionName)) {
        m_lastSectionName = Name;
        m_lastSectionFolded = Folded(Name);
        m_lastSectionFound = kNotLookedUp;
    }
    if (m_lastSectionFound == kNotLookedUp)
        m_lastSectionFound = m_sectionIndex.value(m_lastSectionFolded, -1);
    return m_lastSectionFound;
}

// Linear probing over a power-of-two table returns either the slot holding the name or the first
// empty slot. It ends because IndexKey keeps the table at most half full.
qsizetype TIniFile::ProbeKey(const Section &S, const QString &Ident, quint32 Hash)
{
    if (!S.indexed)
        IndexKeys(S);
    const qsizetype mask = qsizetype(S.keySlots.size()) - 1;
    qsizetype slot = Hash & mask;
    for (;; slot = (slot + 1) & mask) {
        const KeySlot &k = S.keySlots[slot];
        // Comparing hashes first avoids comparing names in most slots.
        if (k.line < 0 || (k.hash == Hash && SameName(S.lines.at(k.line).key, Ident)))
            return slot;
    }
}

// Slot must be the empty slot that ProbeKey returned for this name.
void TIniFile::IndexKey(const Section &S, qsizetype Slot, int LineIndex, quint32 Hash)
{
    S.keySlots[Slot] = KeySlot{Hash, LineIndex};
    // At most half full, so that probes stay short.
    if (++S.keyCount * 2 <= qsizetype(S.keySlots.size()))
        return;
    // The swap leaves keySlots as the new, doubled, empty table and old holding the entries to
    // place again.
    std::vector<KeySlot> old(S.keySlots.size() * 2);
    old.swap(S.keySlots);
    const qsizetype mask = qsizetype(S.keySlots.size()) - 1;
    // Entries already have distinct names, so each goes into the first free slot with no name
    // comparison.
    for (const KeySlot &k : old) {
        if (k.line < 0)
            continue;
        qsizetype slot = k.hash & mask;
        while (S.keySlots[slot].line >= 0)
            slot = (slot + 1) & mask;
        S.keySlots[slot] = k;
    }
}

// The table is the smallest power of two, at least 8, covering 2 * lines + 2 slots: 5 lines need
// 12, giving 16. At that size IndexKey never grows it here.
void TIniFile::IndexKeys(const Section &S)
{
    size_t count = 8;
    while (count < 2 * size_t(S.lines.size()) + 2)
        count *= 2;
    S.keySlots.assign(count, KeySlot{});
    S.keyCount = 0;
    S.indexed = true;
    for (int i = 0; i < S.lines.size(); ++i) {
        const Line &l = S.lines.at(i);
        if (l.kind != Line::Entry)
            continue;
        const quint32 hash = NameHash(l.key);
        const qsizetype slot = ProbeKey(S, l.key, hash);
        // For a repeated key only its first line is indexed, so the first one wins.
        if (S.keySlots[slot].line < 0)
            IndexKey(S, slot, i, hash);
    }
}

int TIniFile::FindKey(const Section &S, const QString &Ident, quint32 Hash)
{
    const qsizetype slot = ProbeKey(S, Ident, Hash);
    const int line = S.keySlots[slot].line;
    // Lines left from before an erase are not the section's.
    return line >= 0 && !S.lines.at(line).pending ? line : -1;
}

QString TIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const
{
    Refresh();
    const int s = FindSection(Section);
    const int k = s < 0 ? -1 : FindKey(m_sections.at(s), Ident, NameHash(Ident));
    if (k < 0) {
        if (!m_trimDefault)
            return Default;
        // The profile functions hand a default back without its trailing spaces.
        qsizetype end = Default.size();
        while (end > 0 && Default.at(end - 1) == QLatin1Char(' '))
            --end;
        return Default.left(end);
    }
    // The stored raw text after '=' is passed through DecodeValue.
    return DecodeValue(m_sections.at(s).lines.at(k).raw);
}

int TIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const
{
    int v = Default;
    // An absent key reads as empty text, which ParseInteger rejects, so the default is returned,
    // as it is for text that is not a number.
    if (!ParseInteger(ReadString(Section, Ident, QString()), v))
        return Default;
    return v;
}

bool TIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    // Any nonzero integer reads as true; text that is not a number gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::ReadSection(const QString &Section, QStringList &Idents) const
{
    Idents.clear();
    Refresh();
    const int s = FindSection(Section);
    if (s < 0)
        return;
    const struct Section &sec = m_sections.at(s);
    EachLine(sec, [&](const Line &l, qsizetype i) {
        // The first line of a key names it.
        if (l.kind == Line::Entry && !l.key.isEmpty() && FindKey(sec, l.key, NameHash(l.key)) == i)
            Idents.append(l.key);
    });
}

void TIniFile::ReadSections(QStringList &Sections) const
{
    Sections.clear();
    Refresh();
    QSet<QString> seen;
    // Section 0 is skipped; each folded name is listed once, in its first spelling and in file
    // order.
    for (int i = 1; i < m_sections.size(); ++i) {
        if (m_sections.at(i).erased)
            continue;
        const QString &name = m_sections.at(i).name;
        const QString folded = Folded(name);
        if (!seen.contains(folded)) {
            seen.insert(folded);
            Sections.append(name);
        }
    }
}

void TIniFile::ReadSectionValues(const QString &Section, QStringList &Values) const
{
    Values.clear();
    QStringList keys;
    ReadSection(Section, keys);
    for (const QString &k : keys)
        Values.append(k + QLatin1Char('=') + ReadString(Section, k, QString()));
}

bool TIniFile::SectionExists(const QString &Section) const
{
    Refresh();
    return FindSection(Section) >= 0;
}

bool TIniFile::ValueExists(const QString &Section, const QString &Ident) const
{
    Refresh();
    const int s = FindSection(Section);
    return s >= 0 && FindKey(m_sections.at(s), Ident, NameHash(Ident)) >= 0;
}
