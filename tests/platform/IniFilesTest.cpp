/*
 * Exercises TIniFile, TRegistryIniFile and TIniUpdate against real files in a temporary folder.
 * Each test lays down raw bytes with WriteAll, opens the file through the INI classes, and checks
 * both what they read and the exact bytes left on disk with ReadAll. Together the tests pin down
 * several behaviours: how profile text in mixed encodings and line ends is parsed, how a write
 * keeps every untouched line byte for byte, and how TIniUpdate batches writes into one rewrite and
 * rolls back a scope an exception leaves. They also cover how unreadable or oversized files and
 * failed saves are reported. ScriptedMessageService collects shown messages and ScopedSaveFault
 * injects a save failure, so these paths run unattended.
 */
#include "platform/IniFiles.h"
#include "platform/CaseFolders.h"
#include "platform/RegularFile.h"
#include "support/SaveFaults.h"
#include "support/ScriptedMessageService.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares as empty
// contents instead of failing here.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A literal with its NUL bytes.
template <size_t N> QByteArray Bytes(const char (&s)[N])
{
    // N counts the literal's closing NUL, so N - 1 keeps every embedded NUL that a plain const
    // char* constructor would stop at; a literal of a, NUL, b gives three bytes.
    return QByteArray(s, N - 1);
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed ASSERT in a void helper returns only from the helper, so the calling test carries
    // on, but the failure is still recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class IniFilesTest : public ::testing::Test
{
protected:
    // Each test gets its own empty folder, removed with the fixture, so renamed-aside files never
    // carry over to another test.
    QTemporaryDir dir;
    // Every test uses this one name; tests that list the folder expect it to be the only file
    // there.
    QString path() const { return dir.filePath(QStringLiteral("test.ini")); }
};

// Writes through one object, then reads through a second opened after the first is destroyed, so
// the check covers the bytes on disk and not one object's memory.
TEST_F(IniFilesTest, ValuesRoundTripThroughAFreshReader)
{
    // The reader trims blanks and strips surrounding quotes, so these values only come back whole
    // if they are written in a form that trimming leaves intact. The null QString must read back
    // empty rather than as the "?" default, which shows the key exists.
    const QStringList values = {QStringLiteral("C:\\new\\pic.bmp"),
                                QStringLiteral("a, b"),
                                QStringLiteral(" x "),
                                QStringLiteral("\"q\""),
                                QStringLiteral("'q'"),
                                QStringLiteral("Grüße · €"),
                                QString(),
                                QStringLiteral("{\\rtf1\\ansi a=b;c}"),
                                QStringLiteral("\""),
                                QStringLiteral(" ")};
    {
        TIniFile ini(path());
        for (int i = 0; i < values.size(); ++i)
            ini.WriteString(QStringLiteral("S"), QStringLiteral("K%1").arg(i), values.at(i));
    }
    TIniFile again(path());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("K%1").arg(i), QStringLiteral("?")),
                  values.at(i))
            << i;
    // A long value comes back whole.
    const QString longValue(5000, QLatin1Char('x'));
    // Written through the second object and read by a third with section and key in lower case, so
    // lookup ignores case and 5000 characters are not cut short.
    again.WriteString(QStringLiteral("S"), QStringLiteral("Long"), longValue);
    EXPECT_EQ(TIniFile(path()).ReadString(QStringLiteral("s"), QStringLiteral("long"), QString()), longValue);
}

TEST_F(IniFilesTest, ReadsWindowsProfileText)
{
    // Windows-1252 (0xE9 e-acute, 0x80 euro), CRLF, blanks round "=", quotes, a comment.
    WriteAll(path(), "; note\r\n[Envelopes]\r\n  Count = 2 \r\nName1=\"  Caf\xE9 \x80  \"\r\n"
                     "Name1=second\r\nQuoted='a'\r\nHalf=\"a\r\nbroken line\r\n[envelopes]\r\nCount=9\r\n");
    // The file has the section twice (Envelopes and envelopes) and Name1 twice; the checks show
    // the first one wins: Count reads 2, not 9, and Name1 reads the quoted value, not "second".
    TIniFile ini(path());
    // Blanks around "=" and after the value are dropped before the text is parsed as a number.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ENVELOPES"), QStringLiteral("count"), 0), 2);
    // The surrounding double quotes go, but the blanks inside them stay; bytes 0xE9 and 0x80
    // decode as Windows-1252.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Envelopes"), QStringLiteral("NAME1"), QString()),
              QStringLiteral("  Caf\u00e9 \u20ac  "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Envelopes"), QStringLiteral("Quoted"), QString()),
              QStringLiteral("a"));
    // Only an opening quote, so it stays part of the value; the next line has no "=" and gives no
    // key, as ReadSection shows below.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Envelopes"), QStringLiteral("Half"), QString()),
              QStringLiteral("\"a"));
    // The file reader trims the default's trailing blanks too: " d  " comes back as " d", while
    // the registry variant below returns its default untouched.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Envelopes"), QStringLiteral("Missing"), QStringLiteral(" d  ")),
              QStringLiteral(" d"));
    // The registry hands a default back as it is.
    EXPECT_EQ(TRegistryIniFile(QStringLiteral("Software\\T"), dir.path())
                  .ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d ")),
              QStringLiteral("d "));
    QStringList keys;
    // Keys come from the first copy only, once each, in file order and with the file's spelling,
    // even though the section is asked for in lower case.
    ini.ReadSection(QStringLiteral("envelopes"), keys);
    EXPECT_EQ(keys, QStringList({"Count", "Name1", "Quoted", "Half"}));
    QStringList sections;
    // Both copies of the section fold to one name, listed with the first copy's spelling.
    ini.ReadSections(sections);
    EXPECT_EQ(sections, QStringList({"Envelopes"}));

    // A write keeps the comment, the other lines, their ends and encoding, and the key's spelling.
    ini.WriteInteger(QStringLiteral("ENVELOPES"), QStringLiteral("COUNT"), 3);
    // The write asked for ENVELOPES/COUNT, yet the line keeps the file's spelling "Count". The
    // blanks around "=" are gone from the rewritten line, and it ends in CR LF like its
    // neighbours.
    const QByteArray after = ReadAll(path());
    EXPECT_TRUE(after.startsWith("; note\r\n[Envelopes]\r\n"));
    EXPECT_TRUE(after.contains("\r\nCount=3\r\n"));
    EXPECT_TRUE(after.contains("Caf\xE9 \x80"));
    EXPECT_TRUE(after.contains("\r\nbroken line\r\n"));
    // Text Windows-1252 cannot hold goes in UTF-8; the other lines keep their bytes.
    ini.WriteString(QStringLiteral("Envelopes"), QStringLiteral("Greek"), QStringLiteral("\u03a9"));
    EXPECT_TRUE(ReadAll(path()).contains("Caf\xE9 \x80"));
    // Omega has no Windows-1252 byte, so only the new line carries its UTF-8 form, while the
    // earlier lines keep their Windows-1252 bytes in the same file.
    EXPECT_TRUE(ReadAll(path()).contains("\r\nGreek=\xCE\xA9\r\n"));
    EXPECT_EQ(TIniFile(path()).ReadString(QStringLiteral("Envelopes"), QStringLiteral("Greek"), QString()),
              QStringLiteral("\u03a9"));
}

TEST_F(IniFilesTest, EveryLineEndAndEncodingIsReadAndWrittenBackWhole)
{
    // A NUL ends a line's text, yet what follows it is kept.
    const QString text = QStringLiteral("; Grüße\n[A]\nk=v1") + QChar(0)
                         + QStringLiteral("tail\n\n[B]\n x = \u00e9\u20ac \n[C]\n");
    // What the writes below make of it: a key added to a section and one to the last.
    QString written = text;
    // w=2 goes after A's last line (the text after the NUL) and before A's blank line; n=1 is
    // appended after the empty last section [C].
    written.replace(QStringLiteral("tail\n\n"), QStringLiteral("tail\nw=2\n\n"));
    written += QStringLiteral("n=1\n");
    // The same lambda builds both the input and the expected output for a variant. A write that
    // alters any byte outside its own line, the mark or the line ends therefore shows up as a
    // mismatch.
    const auto encode = [](QString t, const char *lineEnd, QStringConverter::Encoding encoding, bool bom) {
        t.replace(QLatin1Char('\n'), QLatin1String(lineEnd));
        QStringEncoder encoder(encoding,
                               bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(t));
    };
    // Ten variants: LF, CR LF and lone CR in UTF-8, with and without a mark, plus UTF-16 in both
    // byte orders, several of them without a mark.
    const struct
    {
        const char *name;
        const char *lineEnd;
        QStringConverter::Encoding encoding;
        bool bom;
    } files[] = {
        {"LF", "\n", QStringConverter::Utf8, false},
        {"CR LF", "\r\n", QStringConverter::Utf8, false},
        {"CR", "\r", QStringConverter::Utf8, false},
        {"UTF-8 BOM", "\r\n", QStringConverter::Utf8, true},
        {"UTF-16 LE", "\r\n", QStringConverter::Utf16LE, true},
        {"UTF-16 BE", "\n", QStringConverter::Utf16BE, true},
        {"UTF-16 LE CR", "\r", QStringConverter::Utf16LE, true},
        {"UTF-16 LE without mark, CR", "\r", QStringConverter::Utf16LE, false},
        {"UTF-16 LE without mark, LF", "\n", QStringConverter::Utf16LE, false},
        {"UTF-16 BE without mark, CR LF", "\r\n", QStringConverter::Utf16BE, false},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        // Each variant overwrites the same file, so every pass starts from a fresh reader on fresh
        // bytes.
        WriteAll(path(), encode(text, f.lineEnd, f.encoding, f.bom));
        TIniFile ini(path());
        QStringList sections;
        ini.ReadSections(sections);
        // Section C is empty but still listed; its header is the file's last line.
        EXPECT_EQ(sections, QStringList({"A", "B", "C"}));
        // The key is asked for in upper case, and the value ends at the NUL, so "tail" is not part
        // of it.
        EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("K"), QString()), QStringLiteral("v1"));
        // The key " x " matches "x" after trimming, and so does the value with its trailing blank.
        EXPECT_EQ(ini.ReadString(QStringLiteral("b"), QStringLiteral("x"), QString()),
                  QStringLiteral("\u00e9\u20ac"));
        ini.WriteInteger(QStringLiteral("C"), QStringLiteral("n"), 1);
        ini.WriteInteger(QStringLiteral("A"), QStringLiteral("w"), 2);
        // Whole-file equality shows the mark, the line end, the encoding and the NUL with its tail
        // all survive both writes.
        EXPECT_EQ(ReadAll(path()), encode(written, f.lineEnd, f.encoding, f.bom));
    }
}

TEST_F(IniFilesTest, EachLineIsReadInItsOwnEncodingAndWritesKeepEveryOtherLine)
{
    // What each file reads as, one write, and the file after it: untouched lines keep their bytes.
    const auto set = [](const char *key, const char *value) {
        // Returns the write as a callable so each table row can carry its own action; key and
        // value are given as UTF-8.
        return [=](TIniFile &ini) {
            ini.WriteString(QStringLiteral("A"), QString::fromUtf8(key), QString::fromUtf8(value));
        };
    };
    const auto drop = [](const char *key) {
        // Keys here are ASCII, so Latin-1 conversion is enough.
        return [=](TIniFile &ini) { ini.DeleteKey(QStringLiteral("A"), QString::fromLatin1(key)); };
    };
    const struct
    {
        const char *name;
        QByteArray before;
        const char *key;
        const char *reads; // UTF-8
        std::function<void(TIniFile &)> write;
        QByteArray after;
    } files[] = {
        {"a stray byte in a comment",
         "; \xFF\n[A]\nName=M\xC3\xBCller\nStreet=Stra\xC3\x9F"
         "e\n",
         "Name", "M\xC3\xBCller", set("Street", "Weg"), "; \xFF\n[A]\nName=M\xC3\xBCller\nStreet=Weg\n"},
        {"an overlong form", "[A]\r\nName=M\xC3\xBCller\r\n; \xC0\xAF\r\n", "Name", "M\xC3\xBCller",
         set("New", "\xC3\xA9"), "[A]\r\nName=M\xC3\xBCller\r\n; \xC0\xAF\r\nNew=\xC3\xA9\r\n"},
        {"Windows-1252 deleted beside UTF-8", "[A]\nName=M\xC3\xBCller\nCity=K\xF6ln\n", "City",
         "K\xC3\xB6ln", drop("City"), "[A]\nName=M\xC3\xBCller\n"},
        {"Windows-1252 set to ASCII beside UTF-8", "[A]\nCity=K\xF6ln\nName=M\xC3\xBCller", "Name",
         "M\xC3\xBCller", set("City", "Bonn"), "[A]\nCity=Bonn\nName=M\xC3\xBCller"},
        {"a UTF-8 mark over Windows-1252", "\xEF\xBB\xBF[A]\nk=caf\xE9\n", "k", "caf\xC3\xA9",
         set("n", "\xC3\xA9"), "\xEF\xBB\xBF[A]\nk=caf\xE9\nn=\xC3\xA9\n"},
        // New text stays in Windows-1252 while it reads back so.
        {"Windows-1252 only", "[A]\nk=caf\xE9\n", "k", "caf\xC3\xA9", set("n", "\xC3\xA9t\xC3\xA9"),
         "[A]\nk=caf\xE9\nn=\xE9t\xE9\n"},
        {"Windows-1252 that would read as UTF-8", "[A]\nk=caf\xE9\n", "k", "caf\xC3\xA9",
         set("n", "\xC3\x83\xC2\xA9"), "[A]\nk=caf\xE9\nn=\xC3\x83\xC2\xA9\n"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        WriteAll(path(), f.before);
        TIniFile ini(path());
        // Each line is decoded on its own: a line that is valid UTF-8 reads as UTF-8, and other
        // lines read as Windows-1252. This holds beside UTF-8 lines and even under a UTF-8 mark.
        EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QString::fromLatin1(f.key), QString()),
                  QString::fromUtf8(f.reads));
        // Per the last two rows, new text is written as Windows-1252 only while those bytes would
        // decode back to the same text; the last value's Windows-1252 bytes would form valid
        // UTF-8, so it goes out as UTF-8.
        f.write(ini);
        // Untouched lines, including the stray and overlong bytes in comments, must keep their
        // exact bytes.
        EXPECT_EQ(ReadAll(path()), f.after);
        QStringList written, readBack;
        // The object's own view after its write must match what a fresh reader parses from disk,
        // catching text stored in a form that cannot be read back.
        ini.ReadSectionValues(QStringLiteral("A"), written);
        TIniFile(path()).ReadSectionValues(QStringLiteral("A"), readBack);
        EXPECT_EQ(readBack, written);
    }
}

TEST_F(IniFilesTest, AListWrittenAgainKeepsItsPlaceItsCommentsAndEveryOtherLine)
{
    const QString list = QStringLiteral("Envelopes");
    // Saves a list the usual way: erase the section and write every pair again inside one
    // TIniUpdate, so the file is rewritten once at Commit. Keys written again keep their old
    // lines.
    const auto rewrite = [&](TIniFile &ini, const QStringList &keysAndValues) {
        TIniUpdate update(ini);
        ini.EraseSection(list);
        // Pairs are taken two at a time; an odd last element is ignored.
        for (qsizetype i = 0; i + 1 < keysAndValues.size(); i += 2)
            ini.WriteString(list, keysAndValues.at(i), keysAndValues.at(i + 1));
        update.Commit();
    };
    const QStringList entry[] = {{"Envelope1", "Caf\u00e9", "Envelope1_X", "1"},
                                 {"Envelope2", "M\u00fcller", "Envelope2_X", "2"},
                                 {"Envelope3", "\u00d6l", "Envelope3_X", "3"}};
    // Count and Default first, then two keys per entry: listOf(2) yields Count=2, Default=1,
    // Envelope1, Envelope1_X, Envelope2, Envelope2_X.
    const auto listOf = [&](int count) {
        QStringList keysAndValues = {"Count", QString::number(count), "Default", "1"};
        for (int i = 0; i < count; ++i)
            keysAndValues += entry[i];
        return keysAndValues;
    };
    const QStringList one = listOf(1), two = listOf(2), three = listOf(3);
    // The pieces hold a stray byte in the top comment, a comment inside the section, a blank line
    // and a comment among the entries, and Windows-1252 and UTF-8 entries side by side.
    const QByteArray head = "; top \xFF\n[Envelopes]\n; mine\nCount=";
    const QByteArray entries = "\nDefault=1\n\nEnvelope1=Caf\xE9\nEnvelope1_X=1\n; second\n";
    const QByteArray second = "Envelope2=M\xC3\xBCller\nEnvelope2_X=2@\n";
    const QByteArray tail = "odd line\n\n[Other]\nk=v\n";
    // The same runs go once without a mark and once with a UTF-8 mark before the first byte.
    for (const QByteArray &mark : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        // CR CR LF reads as a line and an empty one; the empty one stays when the line goes.
        for (const QByteArray &end : {QByteArray("\n"), QByteArray("\r\r\n")}) {
            // The trace value tells the four runs apart: 1 or 3 without a mark, 4 or 6 with it.
            SCOPED_TRACE(end.size() + mark.size());
            // New lines (@) end as the file's first line does; # is a line gone.
            const auto file = [&](QByteArray text, QByteArray added = QByteArray()) {
                // New lines take only the first character of the line end: with CR CR LF they are
                // separated by a lone CR, before Envelope2_X's original CR CR LF.
                added.replace("\n", end.left(1));
                return mark + text.replace("\n", end).replace("@", added).replace("#", end.mid(1));
            };
            // Unknown=u follows the list's last entry but is never written by the list, so the
            // first rewrite must remove it, leaving "#".
            WriteAll(path(), file(head + "2" + entries + second + "Unknown=u\n" + tail));
            TIniFile ini(path());
            // A key the list no longer writes goes; nothing else changes.
            rewrite(ini, two);
            EXPECT_EQ(ReadAll(path()), file(head + "2" + entries + second + "#" + tail));
            // A second identical rewrite must leave the bytes as they are.
            rewrite(ini, two);
            EXPECT_EQ(ReadAll(path()), file(head + "2" + entries + second + "#" + tail));
            // New keys follow the last one written, in order.
            rewrite(ini, three);
            EXPECT_EQ(ReadAll(path()), file(head + "3" + entries + second + "#" + tail,
                                            "\nEnvelope3=\xC3\x96l\nEnvelope3_X=3"));
            rewrite(ini, one);
            // Shrinking to one entry removes the Envelope2 and Envelope3 lines but keeps ";
            // second". With CR CR LF, three CR LF empty lines remain: one from Unknown and one
            // from each removed group.
            EXPECT_EQ(ReadAll(path()), file(head + "1" + entries + "###" + tail));
            QStringList values;
            TIniFile(path()).ReadSectionValues(list, values);
            EXPECT_EQ(values, QStringList({"Count=1", "Default=1", "Envelope1=Caf\u00e9", "Envelope1_X=1"}));
        }
    }
}

TEST_F(IniFilesTest, AFileThatCannotBeReadIsMovedAsideNeverOverwritten)
{
    ::alarm(60); // a pipe that blocked the reader would end the test here
    ScriptedMessageService messages;
    // The moved file is expected at the file's own name plus ".unreadable-" and today's date in
    // ISO form.
    const QString aside =
        path() + QStringLiteral(".unreadable-") + QDate::currentDate().toString(Qt::ISODate);
    // A UTF-16 LE mark followed by seven bytes, nine in all, so the text after the mark cannot
    // form whole UTF-16 units.
    const QByteArray brokenUtf16 = QByteArray("\xFF\xFE[\0A\0]\0\n", 9);
    // UTF-16 without a mark whose first line tells nothing: half its bytes NUL.
    const QByteArray unmarkedUtf16 = QStringEncoder(QStringConverter::Utf16LE).encode(u"[\u03a9]\rk=v\r");
    for (const char *kind : {"broken UTF-16", "unmarked UTF-16", "pipe", "device", "too large"}) {
        SCOPED_TRACE(kind);
        // Only the two UTF-16 kinds write these bytes; the byte comparison further down runs only
        // for regular files other than "too large".
        const QByteArray bytes = kind == std::string("unmarked UTF-16") ? unmarkedUtf16 : brokenUtf16;
        if (kind == std::string("pipe")) {
            // A named pipe at the path; with no writer, opening it for reading would block, which
            // the alarm above guards against.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        } else if (kind == std::string("device")) {
            // A symbolic link to /dev/zero, so the path is a device that yields zeros without end.
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path()));
        } else if (kind == std::string("too large")) {
            WriteAll(path(), "[A]\nk=v\n");
            // Extending with zeros puts the size one byte past kMaxDocumentBytes.
            ASSERT_TRUE(QFile::resize(path(), kMaxDocumentBytes + 1));
        } else {
            WriteAll(path(), bytes);
        }
        const TFileKind before = FileKind(path());
        messages.shown.clear();
        {
            TIniFile ini(path());
            // An unreadable file reads as absent, so the default comes back.
            EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("d")),
                      QStringLiteral("d"));
            // Exactly one message per file, naming the new path in quotes.
            ASSERT_EQ(messages.shown.size(), 1);
            EXPECT_TRUE(messages.shown.at(0).message.contains(QStringLiteral("renamed to \"") + aside
                                                              + QLatin1Char('"')))
                << messages.shown.at(0).message.toStdString();
            // The path is free once the file is moved aside.
            EXPECT_FALSE(QFileInfo::exists(path()));
            // The write creates a new file at the freed path, and the object reads its own value
            // back.
            ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("new"));
            EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()),
                      QStringLiteral("new"));
        }
        // Destroying the object adds no second message.
        EXPECT_EQ(messages.shown.size(), 1);
        // The aside path keeps the original kind, and the check below on /dev/zero shows the link
        // was moved, not the device it points at.
        EXPECT_EQ(FileKind(aside), before);
        if (before == TFileKind::Regular && kind != std::string("too large")) {
            EXPECT_EQ(ReadAll(aside), bytes);
        }
        EXPECT_EQ(FileKind(QStringLiteral("/dev/zero")), TFileKind::Device);
        // Both files are removed so the next kind starts with a free path and a free aside name.
        ASSERT_TRUE(QFile::remove(aside));
        ASSERT_TRUE(QFile::remove(path()));
    }
    // A name already taken is never reused.
    WriteAll(path(), brokenUtf16);
    // The aside name is already taken, so the unreadable file must be moved to that name with "-2"
    // added, leaving the existing file untouched.
    WriteAll(aside, "first");
    QStringList sections;
    TIniFile(path()).ReadSections(sections);
    EXPECT_EQ(ReadAll(aside), "first");
    EXPECT_EQ(ReadAll(aside + QStringLiteral("-2")), brokenUtf16);
    ::alarm(0);
}

TEST_F(IniFilesTest, NulBytesAreReadAsTheProfileFunctionsReadThem)
{
    ScriptedMessageService messages;
    QStringEncoder le(QStringConverter::Utf16LE), be(QStringConverter::Utf16BE);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"NULs at the end", Bytes("[A]\nk=v\nn=1\n\0\0\0")},
        {"NUL ending the file's last line", Bytes("[A]\r\nk=v\r\nn=1\0")},
        {"NULs before the first section", Bytes("\0\0\0[A]\nk=v\nn=1\n")},
        {"NUL inside lines", Bytes("[A]\0junk\nk=v\0=x\n\0\0\nn=1\0\0[B]\nm\0=2\n")},
        {"UTF-16 LE without mark", le.encode(QStringLiteral("[A]\r\nk=v\r\nn=1\r\n"))},
        {"UTF-16 BE without mark", be.encode(QStringLiteral("[A]\nk=v\nn=1\n"))},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        WriteAll(path(), f.bytes);
        {
            // NULs are dropped or end a line's text, and unmarked UTF-16 with an ASCII first line
            // is read as UTF-16. Every row must yield section A with k=v and n=1.
            TIniFile ini(path());
            EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()),
                      QStringLiteral("v"));
            EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("n"), 0), 1);
            QStringList sections;
            ini.ReadSections(sections);
            EXPECT_EQ(sections, QStringList{"A"});
            ini.WriteString(QStringLiteral("A"), QStringLiteral("w"), QStringLiteral("x"));
        }
        // Unlike the unreadable cases in the test before, nothing is reported and nothing is moved
        // aside: the folder still holds only test.ini.
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"test.ini"}));
        // A fresh reader sees both the old key and the one just written.
        TIniFile fresh(path());
        EXPECT_EQ(fresh.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()), QStringLiteral("v"));
        EXPECT_EQ(fresh.ReadString(QStringLiteral("A"), QStringLiteral("w"), QString()), QStringLiteral("x"));
    }
}

TEST_F(IniFilesTest, AFileTooLargeToBeReadIsNeverWritten)
{
    WriteAll(path(), "[A]\r\nk=v\r\n");
    TIniFile ini(path());
    QString reported;
    // With a handler set, a refused write is reported through it instead of raising.
    ini.SetWriteErrorHandler([&](const QString &message) { reported = message; });
    // A value of kMaxDocumentBytes characters alone pushes the document past the limit, so the
    // file must stay as it was.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("big"), QString(kMaxDocumentBytes, QLatin1Char('x')));
    EXPECT_TRUE(reported.contains(QStringLiteral("64 MB"))) << reported.toStdString();
    EXPECT_EQ(ReadAll(path()), "[A]\r\nk=v\r\n");
    ini.SetWriteErrorHandler(nullptr);
    // Without a handler the next write, though small, raises, and the file still reads k=v.
    EXPECT_THROW(ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("w")),
                 EIniFileException);
    EXPECT_EQ(TIniFile(path()).ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()),
              QStringLiteral("v"));
}

TEST_F(IniFilesTest, IntegersAndBooleans)
{
    // The values cover decimal, "$" and "0x" hex in both cases, a negative hex value, trailing
    // junk, 32-bit overflow, INT_MIN, an empty value, surrounding blanks and a non-numeric
    // boolean.
    WriteAll(path(),
             "[N]\nd=-42\nh=$1F\nx=0x1f\nX2=0XFF\nneg=-$10\nbad=12a\nbig=2147483648\nmin=-2147483648\n"
             "all=$FFFFFFFF\nempty=\nsp= 7 \nt=1\nf=0\nyes=yes\n");
    TIniFile ini(path());
    auto I = [&](const char *k) { return ini.ReadInteger(QStringLiteral("N"), QString::fromLatin1(k), 99); };
    EXPECT_EQ(I("d"), -42);
    // "$1F" is hex: 1*16 + 15 = 31.
    EXPECT_EQ(I("h"), 31);
    EXPECT_EQ(I("x"), 31);
    EXPECT_EQ(I("X2"), 255);
    EXPECT_EQ(I("neg"), -16);
    // Trailing letters make the whole value invalid, so the default 99 comes back instead of 12.
    EXPECT_EQ(I("bad"), 99);
    // 2147483648 is one past INT_MAX and falls back to the default, while -2147483648 is accepted.
    EXPECT_EQ(I("big"), 99);
    EXPECT_EQ(I("min"), INT_MIN);
    // Eight hex digits are taken as a 32-bit pattern, so all bits set reads as -1.
    EXPECT_EQ(I("all"), -1);
    EXPECT_EQ(I("empty"), 99);
    EXPECT_EQ(I("sp"), 7);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("t"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("f"), true));
    // "yes" is not a number, so ReadBool returns whichever default it is given.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("yes"), true));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("yes"), false));
    ini.WriteBool(QStringLiteral("N"), QStringLiteral("w"), true);
    ini.WriteBool(QStringLiteral("N"), QStringLiteral("v"), false);
    // Booleans are stored as 1 and 0, appended to the end with the file's LF ending.
    EXPECT_TRUE(ReadAll(path()).endsWith("w=1\nv=0\n"));
}

TEST_F(IniFilesTest, EraseDeleteAndExistence)
{
    TIniFile ini(path());
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k1"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("B"), QStringLiteral("k"), QStringLiteral("2"));
    // Section "a" matches the existing "A", so K2 joins it instead of starting a new section.
    ini.WriteString(QStringLiteral("a"), QStringLiteral("K2"), QStringLiteral("3"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("b")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k2")));
    // "k" matches neither k1 nor K2; lookup compares whole names.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k")));
    ini.DeleteKey(QStringLiteral("A"), QStringLiteral("K1"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k1")));
    ini.EraseSection(QStringLiteral("a"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("A")));
    // Erasing A leaves only B; no empty section header or blank line stays behind.
    EXPECT_EQ(ReadAll(path()), QByteArray("[B]\nk=2\n"));
    QStringList values;
    ini.ReadSectionValues(QStringLiteral("B"), values);
    EXPECT_EQ(values, QStringList({"k=2"}));
    // Every copy of a section goes.
    WriteAll(path(), "[A]\nx=1\n[B]\nk=2\n[a]\ny=3\n[C]\n");
    // The erase removes both [A] and [a] with their keys, while the empty [C] stays.
    ini.EraseSection(QStringLiteral("A"));
    EXPECT_EQ(ReadAll(path()), QByteArray("[B]\nk=2\n[C]\n"));
    // Names beyond ASCII compare by their case folding too.
    ini.WriteString(QStringLiteral("\u00c9t\u00e9"), QStringLiteral("Caf\u00c9"), QStringLiteral("4"));
    // Accented capitals fold to their small forms, so the accented names match in any case.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("\u00e9T\u00c9"), QStringLiteral("CAF\u00e9")));
    // Folding does not strip accents: an unaccented E does not match the accented one.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("\u00e9T\u00c9"), QStringLiteral("CAFE")));
}

TEST_F(IniFilesTest, RefusesTextThatWouldBreakTheFormat)
{
    TIniFile ini(path());
    // A line break in a value would start a new "b=c" line, so the write is refused.
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("a\nb=c")),
                 EIniFileException);
    // An "=" in a key would move the split between key and value.
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("a=b"), QStringLiteral("v")),
                 EIniFileException);
    // A "]" in a section name would close the header early.
    EXPECT_THROW(ini.WriteString(QStringLiteral("S]"), QStringLiteral("K"), QStringLiteral("v")),
                 EIniFileException);
    // A key in brackets would read back as a section header.
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("[K]"), QStringLiteral("v")),
                 EIniFileException);
    // Every refusal happens before anything touches the disk; the file is never created.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(IniFilesTest, EveryWriteReachesTheDiskAndBatchesRewriteOnce)
{
    TIniFile ini(path());
    // Two objects on one file: each must see the other's writes without reopening.
    TIniFile other(path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
    // RewriteCount counts whole-file rewrites; one plain write costs one.
    EXPECT_EQ(ini.RewriteCount(), 1);
    // Another object on the same file sees the write, and this one sees its writes.
    EXPECT_EQ(other.ReadString(QStringLiteral("S"), QStringLiteral("A"), QString()), QStringLiteral("1"));
    other.WriteString(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("2"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("B"), QString()), QStringLiteral("2"));
    // Writing the same value again does not touch the file.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
    // An unchanged value costs no rewrite.
    EXPECT_EQ(ini.RewriteCount(), 1);
    {
        TIniUpdate update(ini);
        for (int i = 0; i < 50; ++i)
            ini.WriteInteger(QStringLiteral("List"), QStringLiteral("K%1").arg(i), i);
        // Inside an update nothing reaches the disk until Commit.
        EXPECT_FALSE(ReadAll(path()).contains("K0="));
        update.Commit();
    }
    // Fifty writes in one update make a single rewrite, bringing the count from 1 to 2.
    EXPECT_EQ(ini.RewriteCount(), 2);
    EXPECT_EQ(other.ReadInteger(QStringLiteral("List"), QStringLiteral("K49"), 0), 49);
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"test.ini"}));
}

TEST_F(IniFilesTest, AFailedWriteRaisesAndKeepsTheOldFile)
{
    // The folder does not exist, so the save must fail.
    TIniFile ini(dir.filePath(QStringLiteral("missing/folder/x.ini")));
    try {
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
        FAIL() << "no exception";
    } catch (const EIniFileException &e) {
        EXPECT_EQ(e.Message(),
                  "\"" + ini.FileName() + "\" cannot be saved because its folder does not exist.");
    }
    // Without a handler, the failed write is not kept in memory: the read returns the default.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST_F(IniFilesTest, AnUpdateLeftHalfwayWritesNothing)
{
    TIniFile ini(path());
    ini.WriteString(QStringLiteral("List"), QStringLiteral("A"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("List"), QStringLiteral("B"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("Kept"), QStringLiteral("K"), QStringLiteral("k"));
    ini.WriteString(QStringLiteral("Kept"), QStringLiteral("L"), QStringLiteral("l"));
    const QByteArray before = ReadAll(path());
    // The final write's value holds a NUL, which is refused, so the exception leaves the scope
    // before Commit. Every earlier change in it, the erase included, must vanish.
    const auto half = [&] {
        TIniUpdate update(ini);
        ini.WriteString(QStringLiteral("Kept"), QStringLiteral("K"), QStringLiteral("changed"));
        ini.DeleteKey(QStringLiteral("Kept"), QStringLiteral("L"));
        ini.WriteString(QStringLiteral("New"), QStringLiteral("N"), QStringLiteral("n"));
        ini.EraseSection(QStringLiteral("List"));
        ini.WriteString(QStringLiteral("List"), QStringLiteral("A"), QStringLiteral("one"));
        ini.WriteString(QStringLiteral("List"), QStringLiteral("B"), QStringLiteral("bad") + QChar(0));
        update.Commit();
    };
    EXPECT_THROW(half(), EIniFileException);
    EXPECT_EQ(ReadAll(path()), before);
    EXPECT_EQ(ini.ReadString(QStringLiteral("List"), QStringLiteral("A"), QString()), QStringLiteral("1"));
    // The four setup writes account for all four rewrites; the failed update adds none.
    EXPECT_EQ(ini.RewriteCount(), 4);

    // An inner scope goes back to where it began; the outer one still commits its own writes.
    {
        TIniUpdate outer(ini);
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("X"), QStringLiteral("x"));
        // The inner update rolls back to where it began, while the outer one keeps its own write
        // to Other/X.
        EXPECT_THROW(half(), EIniFileException);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("X"), QString()),
                  QStringLiteral("x"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Kept"), QStringLiteral("K"), QString()),
                  QStringLiteral("k"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Kept"), QStringLiteral("L"), QString()),
                  QStringLiteral("l"));
        EXPECT_FALSE(ini.SectionExists(QStringLiteral("New")));
        outer.Commit();
    }
    TIniFile fresh(path());
    // List was never written by the outer commit, so B still holds its old value.
    EXPECT_EQ(fresh.ReadString(QStringLiteral("List"), QStringLiteral("B"), QString()), QStringLiteral("2"));
    EXPECT_EQ(fresh.ReadString(QStringLiteral("Other"), QStringLiteral("X"), QString()), QStringLiteral("x"));
}

TEST_F(IniFilesTest, ASectionWrittenAgainAfterItsEraseStaysInPlaceWithJustTheNewKeys)
{
    TIniFile ini(path());
    const QString list = QStringLiteral("List");
    const auto write = [&](const QStringList &keysAndValues) {
        for (qsizetype i = 0; i + 1 < keysAndValues.size(); i += 2)
            ini.WriteString(list, keysAndValues.at(i), keysAndValues.at(i + 1));
    };
    {
        TIniUpdate update(ini);
        write({"Count", "3", "Item1", "a", "Item2", "b", "Item3", "c"});
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("k"), QStringLiteral("v"));
        update.Commit();
    }
    // The same keys again, fewer of them and one spelt anew; the section stays where it was.
    {
        TIniUpdate update(ini);
        // The erase matches "List" in any case.
        ini.EraseSection(QStringLiteral("LIST"));
        write({"Count", "2", "ITEM1", "a"});
        // After the erase the old keys are hidden until written again.
        EXPECT_FALSE(ini.ValueExists(list, QStringLiteral("Item2")));
        QStringList keys;
        ini.ReadSection(list, keys);
        // ITEM1 is listed with its new spelling; Item3 is not written and is gone.
        EXPECT_EQ(keys, QStringList({"Count", "ITEM1"}));
        write({"Item2", "B"});
        update.Commit();
    }
    // Item2, written after the check, returns to its old line with its new value, and Item3's line
    // is removed.
    EXPECT_EQ(ReadAll(path()), QByteArray("[List]\nCount=2\nITEM1=a\nItem2=B\n[Other]\nk=v\n"));
    // Another order: each key stays on its line. Written twice in one update, the last writing counts.
    {
        TIniUpdate update(ini);
        ini.EraseSection(list);
        write({"Count", "3", "Item1", "x", "Item2", "y", "Item3", "c"});
        ini.EraseSection(list);
        // The second erase discards the first round, so Item3 is gone even though it was written.
        // The keys keep their old line order, not the order written here.
        write({"Count", "2", "Item2", "b", "Item1", "a"});
        update.Commit();
    }
    EXPECT_EQ(ReadAll(path()), QByteArray("[List]\nCount=2\nItem1=a\nItem2=b\n[Other]\nk=v\n"));
    // Left halfway inside another update, the section is as it was.
    const auto half = [&] {
        TIniUpdate update(ini);
        ini.EraseSection(list);
        // The NUL value makes the inner update throw before its Commit.
        write({"Count", "3", "Item1", "x", "Item9", QStringLiteral("bad") + QChar(0)});
        update.Commit();
    };
    {
        TIniUpdate outer(ini);
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("k"), QStringLiteral("w"));
        EXPECT_THROW(half(), EIniFileException);
        QStringList values;
        ini.ReadSectionValues(list, values);
        // The inner erase is undone, so the section reads as it was before the half update.
        EXPECT_EQ(values, QStringList({"Count=2", "Item1=a", "Item2=b"}));
        write({"Item3", "c"});
        outer.Commit();
    }
    // Item3 is appended after the section's last line, and Other takes the outer update's new
    // value.
    EXPECT_EQ(ReadAll(path()), QByteArray("[List]\nCount=2\nItem1=a\nItem2=b\nItem3=c\n[Other]\nk=w\n"));
}

TEST_F(IniFilesTest, AWriteErrorHandlerIsToldAndTheChangesWaitInMemory)
{
    TIniFile ini(path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Old"), QStringLiteral("o"));
    const QByteArray before = ReadAll(path());
    QStringList told;
    // With a handler set, a failed save is reported through it instead of raising.
    ini.SetWriteErrorHandler([&](const QString &message) { told << message; });
    {
        // The injected out-of-space failure at the sync step lasts only for this block.
        ScopedSaveFault fault(SaveStep::Sync, ENOSPC);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
    }
    EXPECT_EQ(told, QStringList{
                        QStringLiteral("There is not enough space on the disk to save \"%1\".").arg(path())});
    // The failed save leaves the file as it was.
    EXPECT_EQ(ReadAll(path()), before);
    // The change still waits in memory and reads back.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("v"));
    // The next save succeeds and carries the waiting change with it, so a fresh reader sees both K
    // and L.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("L"), QStringLiteral("w"));
    TIniFile fresh(path());
    EXPECT_EQ(fresh.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("v"));
    EXPECT_EQ(fresh.ReadString(QStringLiteral("S"), QStringLiteral("L"), QString()), QStringLiteral("w"));
    // The handler was told only once, for the failed save.
    EXPECT_EQ(told.size(), 1);
}

TEST_F(IniFilesTest, RegistryFileReusesFoldersDifferingInCase)
{
    // The folders already exist in lower case.
    QDir(dir.path()).mkpath(QStringLiteral("morvane software/plikora"));
    TRegistryIniFile reg(QStringLiteral("Software\\Morvane Software\\Plikora"), dir.path());
    // The path after the leading Software segment maps to nested folders, reusing existing ones
    // that differ only in case, with Registry.ini inside.
    EXPECT_EQ(reg.FileName(), dir.filePath(QStringLiteral("morvane software/plikora/Registry.ini")));
    TRegistryIniFile fresh(QStringLiteral("Software\\Other\\..\\Name"), dir.path());
    // A ".." segment becomes "_" so the path cannot climb out of the base folder.
    EXPECT_TRUE(fresh.FileName().startsWith(dir.path() + QStringLiteral("/Other/_/Name/")));
    bool ok = false;
    // The existing lower-case folder is reused and New is created beneath it in the given case,
    // with ok set.
    EXPECT_EQ(ForceDirectoriesNoCase(dir.path(), QStringLiteral("MORVANE SOFTWARE/New"), &ok),
              dir.filePath(QStringLiteral("morvane software/New")));
    EXPECT_TRUE(ok);
}

} // namespace
