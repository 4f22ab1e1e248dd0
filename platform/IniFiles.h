#pragma once

#include "platform/Exception.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include <sys/types.h>

// A failed write or erase (the reason in words), or a name or value the format
// cannot hold.
class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

// A file in the Windows profile (INI) format, read and written as the profile
// functions do:
// - sections and keys compare without regard to case but keep the spelling and
//   order they were first written with; the first of duplicate sections/keys wins;
// - a value is the raw text after "=" (no escapes); on reading, leading and
//   trailing blanks are trimmed and one pair of enclosing quotes ("..." or '...')
//   is stripped. Writing quotes a value that would otherwise lose its blanks or
//   its own quotes, so every value reads back as it was written;
// - comment lines (";"), blank lines and lines of other shapes are kept;
// - lines end in LF, CR LF or CR; the file is read as UTF-16 after its mark (or
//   without one, recognised by its first line, whatever its line end), otherwise
//   line by line: a line of valid UTF-8 as UTF-8, any other as Windows-1252;
// - a write changes only the lines it touches: every other line keeps its bytes
//   and its line end (new lines take the file's first line end). A line written
//   anew is in UTF-8, or in Windows-1252 in a file whose lines are all ASCII or
//   Windows-1252 as long as it reads back the same; a UTF-8 mark stays. A UTF-16
//   file stays UTF-16, and gets its mark when the text could not be told
//   back without one; a file whose NUL bytes would make it read otherwise (as
//   UTF-16, or as no text) is written whole in UTF-8 after a mark;
// - NUL bytes are read as the profile functions read them: those ahead of a
//   line's text are skipped, one after it ends the line's text there (what
//   follows is kept on writing);
// - a missing key gives the default without its trailing spaces (not so for the
//   registry store);
// - a file that cannot be read (a pipe or device, over 64 MB, broken UTF-16, more
//   than a quarter NUL bytes without being UTF-16) is renamed
//   to "<name>.unreadable-<date>" with a message, before anything is written over it;
// - every public write reaches the disk before the call returns, through a
//   temporary file renamed over the old one, so the file on disk is always whole.
//   A file over the size this class reads is never written: the write fails as
//   below and the old file stays.
//   Between BeginUpdate and the matching EndUpdate writes are gathered and the file
//   is rewritten once, at EndUpdate (use TIniUpdate for that).
//   A section erased and written again in one update stays where it was, with its
//   comments, blank lines and lines of other shapes; a key written again keeps its
//   line (untouched when the value is the same), a new key follows the last key
//   written, and a key not written again goes.
// The file is read again whenever it changed on disk since it was last read.
// A section, key or value the format cannot hold (line breaks, NUL, a key with
// "=", a section with "]") raises EIniFileException before anything changes.
// A file that cannot be written raises EIniFileException with the reason in
// words, and the object goes back to what the disk holds. With a write-error
// handler set, the handler gets that message instead and nothing is raised: the
// changes stay in memory and go to the disk with the next write that succeeds.
// The value of an ASCII hexadecimal digit, -1 for any other character
// (digits of other scripts included).
int AsciiHexDigit(QChar c);

class TIniFile
{
public:
    explicit TIniFile(const QString &FileName);
    virtual ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    // Decimal, "$hex" or "0x" hex with an optional sign; anything else (or out of
    // the 32-bit range) gives Default.
    int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    // True for any integer other than 0.
    bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    // Writes "1" or "0".
    void WriteBool(const QString &Section, const QString &Ident, bool Value);

    // The key names of a section, in file order (empty when the section is missing).
    void ReadSection(const QString &Section, QStringList &Idents) const;
    // The section names, in file order.
    void ReadSections(QStringList &Sections) const;
    // "key=value" lines of a section, values as ReadString gives them.
    void ReadSectionValues(const QString &Section, QStringList &Values) const;
    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Ident) const;
    void EraseSection(const QString &Section);
    void DeleteKey(const QString &Section, const QString &Ident);

    // Writes pending changes (only needed inside BeginUpdate/EndUpdate).
    void UpdateFile();
    void BeginUpdate();
    // Rewrites the file once when the outermost update ends and something changed.
    void EndUpdate();

    // Number of times the file has been rewritten by this object.
    int RewriteCount() const { return m_rewrites; }

    using TWriteErrorHandler = std::function<void(const QString &Message)>;
    void SetWriteErrorHandler(TWriteErrorHandler Handler) { m_writeErrorHandler = std::move(Handler); }

    // Value with NUL, CR and LF turned into spaces, so that the format can hold it.
    static QString StorableValue(const QString &Value);

    // Text helpers of the format, public for the fuzz target and tests.
    enum class TEncoding { Utf8, Utf8Mark, Windows1252, Utf16LE, Utf16LEMark, Utf16BE, Utf16BEMark };
    // False when the bytes are not text: UTF-16 after its mark that is broken, or
    // without a mark and not UTF-16, more than a quarter of them NUL.
    // A file that is not UTF-16 is read line by line: a line of valid UTF-8 as UTF-8,
    // any other as Windows-1252 (its line numbers go to Cp1252Lines); the encoding
    // is then Windows-1252 when such lines are there and no line needs UTF-8.
    static bool DecodeFileBytes(const QByteArray &Bytes, QString &Text, TEncoding *Encoding = nullptr,
                                std::vector<bool> *Cp1252Lines = nullptr);
    // The text in that encoding, as DecodeFileBytes reads it back; when it would
    // not, in the nearest encoding that does (UTF-8, or UTF-16 with its mark).
    static QByteArray EncodeFileText(const QString &Text, TEncoding Encoding);
    static QString DecodeValue(const QString &Raw);
    static QString EncodeValue(const QString &Value);

protected:
    bool m_trimDefault = true;

private:
    friend class TIniUpdate;
    struct Line
    {
        enum Kind : quint8 { Other, Entry, Header } kind = Other;
        // How the line ended when read; a new line ends as the file's first line.
        enum End : quint8 { FileEnd, Lf, CrLf, Cr, New } end = New;
        QString text; // the line as read, NULs too (Other lines, entries not written since; else empty)
        QString key;  // Entry: trimmed key; Header: section name
        QString raw;  // Entry: raw value text after "="
        bool cp1252 = false; // text was read as Windows-1252 (a file not in UTF-16)
        // A line of a section erased and being written again: not written again (yet),
        // so neither read nor kept.
        bool pending = false;
        // A line added to such a section: the old line it follows (-1: ahead of all).
        int after = -1;
    };
    // A slot of a section's key index: the first line with a key and the hash of
    // its folded name; line -1 is an empty slot.
    struct KeySlot
    {
        quint32 hash = 0;
        int line = -1;
    };
    struct Section
    {
        QString name; // empty for lines before the first header
        bool header = false;
        QString headerText; // the header line as read; empty for a new section
        Line::End headerEnd = Line::New;
        bool headerCp1252 = false;
        // Erased sections stay in place until the next rewrite, so that erasing
        // many sections is not quadratic.
        bool erased = false;
        // The next section of the same name (duplicates), while indexed.
        mutable int nextSame = -1;
        QList<Line> lines;
        // A section written again after being erased in the same update stays where
        // it was, with its comments and other lines: its old entries wait (pending)
        // to be written again, new keys are added at the end of `lines` from
        // `newFrom` on, each to go after the furthest old line written so far.
        // -1: not being written again.
        qsizetype newFrom = -1;
        int lastWritten = -1;
        // Open addressing over the first line of each key; rebuilt after lines move.
        mutable std::vector<KeySlot> keySlots;
        mutable qsizetype keyCount = 0;
        mutable bool indexed = false;
    };
    struct FileStamp
    {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const FileStamp &) const = default;
    };

    // What an update scope goes back to when it is left without Commit(): the
    // changes made inside it are undone from the journal, so that opening a scope
    // costs nothing however big the file (nested scopes are common in one save).
    struct UpdateMark
    {
        bool dirty = false;
        qsizetype journalSize = 0;
        quint64 generation = 0; // a parse in between leaves nothing to undo
    };
    struct Undo
    {
        enum Kind {
            SetLine,
            InsertLine,
            RemoveLine,
            AppendSection,
            EraseSection,
            Revive, // count 1: the section as it was went to m_journalSections
            Claim   // a line written again; count: what lastWritten was
        } kind;
        int section = 0;
        int line = 0;
        qsizetype count = 0;
    };
    UpdateMark MarkUpdate() const;
    void RollBackUpdate(const UpdateMark &Mark);
    void Journal(Undo::Kind Kind, int Section, int LineIndex = 0, const Line *Old = nullptr,
                 qsizetype Count = 0);
    void UndoTo(qsizetype JournalSize);

    void Refresh() const;
    void SetAside(const QString &Why) const;
    void Parse(const QString &Text, const std::vector<bool> &Cp1252Lines = {}) const;
    enum class Piece { Made, ReadUtf8, ReadCp1252 };
    // The file's text piece by piece, each with where it comes from; an entry
    // written anew comes as its key with a pointer to its value.
    template <class Put> void EachPiece(Put &&put) const;
    QString Serialize() const;
    // The file's bytes: lines as read keep their own bytes.
    QByteArray FileBytes() const;
    // A line written anew in a file not in UTF-16: in the file's encoding when it
    // reads back the same, else in UTF-8.
    QByteArray NewLineBytes(const QString &Text) const;
    static FileStamp Stamp(const QString &Path);
    int FindSection(const QString &Name) const;
    // The line of the key in the section's own lines, -1 when it has none.
    static int FindKey(const Section &S, const QString &Ident, quint32 Hash);
    static qsizetype ProbeKey(const Section &S, const QString &Ident, quint32 Hash);
    static void IndexKey(const Section &S, qsizetype Slot, int LineIndex, quint32 Hash);
    static void IndexKeys(const Section &S);
    // The lines of a section in file order, pending ones left out: F(line, index).
    template <class F> static void EachLine(const Section &S, F &&f);
    // Makes the erased section of that name written again in this update live in
    // its place; -1 when there is none.
    int Revive(const QString &Folded);
    // Puts the lines of a section written again in file order, without the pending ones.
    static void SettleLines(Section &S);
    void Settle();
    void Changed();
    void Flush();
    static void CheckSection(const QString &Section);
    static void CheckIdent(const QString &Ident);
    static void CheckValue(const QString &Value);

    QString m_fileName;
    mutable QList<Section> m_sections;
    mutable QHash<QString, int> m_sectionIndex;
    mutable bool m_sectionsIndexed = false;
    mutable QString m_lastSectionName, m_lastSectionFolded;
    // What the index gave for that name, until the index changes.
    static constexpr int kNotLookedUp = -2;
    mutable int m_lastSectionFound = kNotLookedUp;
    QString m_lastCheckedSection;
    // Folded name -> the section of that name erased in the current update.
    mutable QHash<QString, int> m_erasedByName;
    mutable bool m_anyErased = false;
    mutable FileStamp m_stamp;
    mutable bool m_loaded = false;
    mutable TEncoding m_encoding = TEncoding::Utf8;
    mutable bool m_anyCp1252 = false;       // some line was read as Windows-1252
    mutable Line::End m_lineEnd = Line::Lf; // the file's first line end
    // The file on disk could not be read nor moved aside: never written over.
    mutable bool m_unreadable = false;
    bool m_dirty = false;
    int m_updateDepth = 0;
    // Changes made inside update scopes, oldest first; empty outside them.
    QList<Undo> m_journal;
    QList<Line> m_journalLines;       // the lines SetLine and RemoveLine give back, in order
    QList<Section> m_journalSections; // the sections Revive gives back, in order
    mutable quint64 m_generation = 0;
    int m_rewrites = 0;
    TWriteErrorHandler m_writeErrorHandler;
};

template <class F> void TIniFile::EachLine(const Section &S, F &&f)
{
    const qsizetype size = S.lines.size();
    const qsizetype oldEnd = S.newFrom < 0 ? size : S.newFrom;
    qsizetype added = oldEnd;
    const auto visit = [&](qsizetype i) {
        if (!S.lines.at(i).pending)
            f(S.lines.at(i), i);
    };
    for (qsizetype i = -1; i < oldEnd; ++i) {
        if (i >= 0)
            visit(i);
        while (added < size && S.lines.at(added).after <= i)
            visit(added++);
    }
}

// Gathers the writes of a scope into one rewrite of the file, made by Commit().
// A scope left without Commit() (an exception halfway) writes nothing: the object
// goes back to what it held when the scope began, so a half-done update never
// reaches the disk.
class TIniUpdate
{
public:
    explicit TIniUpdate(TIniFile &Ini);
    ~TIniUpdate();
    void Commit();
    TIniUpdate(const TIniUpdate &) = delete;
    TIniUpdate &operator=(const TIniUpdate &) = delete;

private:
    TIniFile *m_ini;
    TIniFile::UpdateMark m_mark;
};

// The registry store: a key of the current user's hive stands here as one INI
// file, <ConfigFolder>/<key path below "Software">/Registry.ini, with one section
// per subkey and one key per value name. KeyPath is given the Windows way, for
// example "Software\Morvane Software\Plikora"; each folder on the way reuses an
// existing one whose name differs only in case. The folder is made when the store
// opens; when it cannot be made, writes fail as for any INI file.
class TRegistryIniFile : public TIniFile
{
public:
    TRegistryIniFile(const QString &KeyPath, const QString &ConfigFolder);

    const QString &KeyPath() const { return m_keyPath; }
    static QString RegistryFileName(const QString &KeyPath, const QString &ConfigFolder);

private:
    QString m_keyPath;
};
