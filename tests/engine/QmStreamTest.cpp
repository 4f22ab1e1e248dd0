/*
 * Tests for the composite stamp stream, which writes a signature head followed by blocks, each a
 * "[Name=size]" header line and then either that many raw bytes or one text line, and reads them
 * back. ReadAll reads a file the way the main window does, choosing per block name between
 * ReadBlock and ReadLine. ReadBytes wraps bytes in a read-only buffer named "test.env" so that
 * error messages can be checked. File saves are expected to leave the target untouched until
 * Commit, and a read that fails keeps every block loaded before the failure.
 */
#include "engine/QmStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exactly the bytes WriteFileHeader emits, as the byte-for-byte and commit tests expect; reading
// needs only the signature line, as FilesThatAreNotOursAreRefused shows.
const QByteArray Head = "[Morvane_Software_Plikora_Envelope]\r\n*** DO NOT TRY TO EDIT THIS FILE!!! ***\r\n";

// What the main window takes from a file, read the way it reads one.
struct Loaded
{
    QByteArray destination, attention;
    QString envelope, returnAddress;
    QStringList unknown;
    QString error;
    bool valid = false;
};

// Header sizes are left to the stream: a name not handled here is only recorded, and the
// unknown-block test expects its bytes to be skipped before the next header. An
// ECompositeFileError ends the loop but keeps the fields already filled.
Loaded ReadAll(TCompositeFileStream &stream)
{
    Loaded out;
    try {
        out.valid = stream.IsValidFile();
        if (!out.valid)
            return out;
        while (!stream.EndOfFile()) {
            const QString name = stream.ReadBlockHeader();
            if (name == "Destination")
                out.destination = stream.ReadBlock();
            else if (name == "Attention")
                out.attention = stream.ReadBlock();
            else if (name == "Envelope")
                out.envelope = stream.ReadLine();
            else if (name == "ReturnAddress")
                out.returnAddress = stream.ReadLine();
            else
                out.unknown << name;
        }
    } catch (const ECompositeFileError &e) {
        out.error = e.Message();
    }
    return out;
}

// Takes the bytes by value so the buffer points at a copy that lives until the read ends.
Loaded ReadBytes(QByteArray bytes)
{
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    TCompositeStampFileStream stream(device, TCompositeFileMode::fmOpenRead, "test.env");
    return ReadAll(stream);
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST(QmStream, WritesTheDocumentByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("letter.env");
    {
        TCompositeStampFileStream stream(path, TCompositeFileMode::fmCreate);
        stream.WriteFileHeader();
        stream.WriteBlock("Destination", QByteArrayView("{\\rtf1 A}\r\n"));
        stream.WriteBlockHeader("Envelope", 0);
        stream.WriteLine("#10 Business");
        stream.WriteBlockHeader("ReturnAddress", 0);
        stream.WriteLine("");
        stream.Commit();
    }
    // The Destination size 11 is the length of "{\rtf1 A}\r\n". Line blocks get size 0 and their
    // text is followed by CRLF, so an empty line is just CRLF.
    EXPECT_EQ(FileBytes(path), Head
                                   + "[Destination=11]\r\n{\\rtf1 A}\r\n"
                                     "[Envelope=0]\r\n#10 Business\r\n"
                                     "[ReturnAddress=0]\r\n\r\n");
}

TEST(QmStream, RoundTripKeepsBlockBytesThatLookLikeLines)
{
    // sizeof minus one drops only the literal's terminator, so the embedded NUL and the fake
    // "[X=5]" header stay in the block and must come back unchanged.
    static const char raw[] = "line one\r\n[X=5]\r\n\r\nlone\rcr\nlf\0end";
    const QByteArray tricky(raw, sizeof raw - 1);
    QByteArray file;
    {
        QBuffer device(&file);
        device.open(QIODevice::WriteOnly);
        TCompositeStampFileStream stream(device, TCompositeFileMode::fmCreate);
        stream.WriteFileHeader();
        QBuffer source;
        source.setData(tricky);
        source.open(QIODevice::ReadOnly);
        source.seek(7); // the whole source is written, wherever it stands
        stream.WriteBlock("Destination", source);
        stream.WriteBlock("Attention", QByteArrayView());
        stream.WriteBlockHeader("Envelope", 0);
        stream.WriteLine("Two\r\nlines\rhere\n");
    }
    const Loaded got = ReadBytes(file);
    EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
    EXPECT_EQ(got.destination, tricky);
    EXPECT_TRUE(got.attention.isEmpty());
    // A CRLF read back would end the line, so the spaces come from WriteLine, which turns each CR
    // and each LF into one space; CRLF gives two.
    EXPECT_EQ(got.envelope, "Two  lines here ");
    EXPECT_TRUE(got.unknown.isEmpty());
}

TEST(QmStream, ReadsAFileWrittenOnWindows)
{
    // A fixture saved on Windows; its Destination block ends in a NUL byte that must be kept
    // within the 194 bytes.
    TCompositeStampFileStream stream(PLIKORA_TEST_DATA "/envfile/windows.env",
                                     TCompositeFileMode::fmOpenRead);
    const Loaded got = ReadAll(stream);
    ASSERT_TRUE(got.valid);
    EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
    EXPECT_EQ(got.destination.size(), 194);
    EXPECT_TRUE(got.destination.startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(got.destination.endsWith(QByteArray("}\r\n\0", 4)));
    EXPECT_TRUE(got.attention.contains("Attn: Accounts Payable"));
    EXPECT_EQ(got.envelope, "#10 Business");
    EXPECT_EQ(got.returnAddress, QString::fromUtf8("Büro Köln € Home")); // Windows-1252 bytes
    EXPECT_TRUE(got.unknown.isEmpty());
}

TEST(QmStream, NameLinesAreUtf8WhenValid)
{
    const Loaded got =
        ReadBytes(Head + "[Envelope=0]\r\nUmschlag \xc3\xa4\r\n[ReturnAddress=0]\r\n\xe2\x82\xac 5\r\n");
    EXPECT_EQ(got.envelope, QString::fromUtf8("Umschlag ä"));
    EXPECT_EQ(got.returnAddress, QString::fromUtf8("€ 5"));

    QByteArray file;
    QBuffer device(&file);
    device.open(QIODevice::WriteOnly);
    TCompositeStampFileStream stream(device, TCompositeFileMode::fmCreate);
    stream.WriteLine(QString::fromUtf8("Müller €"));
    // WriteLine encodes as UTF-8 and adds CRLF, and it needs no file header written first.
    EXPECT_EQ(file, "M\xc3\xbcller \xe2\x82\xac\r\n");
}

TEST(QmStream, LineReadingRules)
{
    // Only CRLF ends a line: the lone LF after "abc" and the lone CR in "x\ry" are dropped, and
    // the first CR of "\r\r\n" goes the same way.
    QByteArray bytes("abc\ndef\r\n[Envelope=0]\r\n\r\nx\ry\r\r\nlast");
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    TCompositeStampFileStream stream(device, TCompositeFileMode::fmOpenRead);
    EXPECT_EQ(stream.ReadLine(), "abcdef");
    EXPECT_EQ(stream.ReadBlockHeader(), "Envelope");
    EXPECT_EQ(stream.PendingSize(), 0);
    // A size-0 header leaves its line unread, so the following ReadLine returns the empty line
    // after it.
    EXPECT_TRUE(stream.ReadBlock().isEmpty());
    EXPECT_EQ(stream.ReadLine(), "");
    EXPECT_EQ(stream.ReadLine(), "xy");
    EXPECT_EQ(stream.ReadLine(), "last");
    EXPECT_TRUE(stream.EndOfFile());
    // Reading past the end returns an empty string and does not throw.
    EXPECT_EQ(stream.ReadLine(), "");
}

TEST(QmStream, UnknownBlocksAreSkippedBySize)
{
    // The unknown block hides a header that must not be obeyed.
    const QByteArray hidden = "[Destination=3]\r\nbad";
    // hidden is 20 bytes, so the header reads "[Extra=20]". Only if those bytes are skipped by
    // count is the inner "[Destination=3]" never obeyed. A "[Envelope]" line without a size is
    // expected among the unknown names under its full text.
    const Loaded got = ReadBytes(Head + "[Extra=" + QByteArray::number(hidden.size()) + "]\r\n" + hidden
                                 + "[Destination=4]\r\ngood" + "[Envelope]\r\n[Envelope=0]\r\nDL\r\n");
    EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
    EXPECT_EQ(got.unknown, QStringList({"Extra", "[Envelope]"}));
    EXPECT_EQ(got.destination, "good");
    EXPECT_EQ(got.envelope, "DL");
}

TEST(QmStream, FilesThatAreNotOursAreRefused)
{
    // Refused: empty input, a wrong-case signature, an LF-only head, and 10 MiB of bytes without
    // any line end. IsValidFile reports these as false and does not throw.
    EXPECT_FALSE(ReadBytes("").valid);
    EXPECT_FALSE(ReadBytes("[morvane_software_plikora_envelope]\r\n").valid);
    EXPECT_FALSE(ReadBytes(QByteArray(Head).replace("\r\n", "\n") + "[Destination=5]\nhello").valid);
    EXPECT_FALSE(ReadBytes(QByteArray(10 * 1024 * 1024, 'a')).valid);

    const Loaded onlySignature = ReadBytes("[Morvane_Software_Plikora_Envelope]");
    EXPECT_TRUE(onlySignature.valid);
    EXPECT_TRUE(onlySignature.error.isEmpty());
    EXPECT_TRUE(onlySignature.destination.isEmpty());
}

TEST(QmStream, DamagedHeadersKeepWhatWasLoaded)
{
    // The cases are a size larger than the bytes left; a size of INT_MAX, which is accepted as a
    // size but is still short of data; INT_MAX+1 and a longer number, both too large; and a 10 MiB
    // header line, too long.
    const QByteArray before = "[Envelope=0]\r\nDL\r\n[Destination=2]\r\nok";
    const struct
    {
        QByteArray header;
        const char *why;
    } cases[] = {
        {"[Attention=50]\r\nshort", "needs 50 bytes"},
        {"[Attention=2147483647]\r\nx", "needs 2147483647 bytes"},
        {"[Attention=2147483648]\r\nx", "too large"},
        {"[Attention=99999999999999999999999]\r\nx", "too large"},
        {"[Attention=1]" + QByteArray(10 * 1024 * 1024, '1') + "\r\n", "longer than"},
    };
    for (const auto &c : cases) {
        const Loaded got = ReadBytes(Head + before + c.header);
        EXPECT_TRUE(got.error.contains(c.why))
            << c.header.left(40).toStdString() << ": " << got.error.toStdString();
        EXPECT_TRUE(got.error.contains("\"test.env\" is damaged")) << got.error.toStdString();
        EXPECT_EQ(got.envelope, "DL");
        EXPECT_EQ(got.destination, "ok");
        EXPECT_TRUE(got.attention.isEmpty());
    }
}

TEST(QmStream, AHeaderWhoseSizeIsNoNumberIsAnUnknownBlock)
{
    // Signed sizes and missing brackets too; a size that is a number is read past.
    for (const QByteArray header : {"[Odd=12x]\r\n", "[A=B=1]\r\n", "[Attention=]\r\n", "[Attention=-5]\r\n",
                                    "[Attention=+5]\r\n", "[Attention=5\r\nhello", "Attention=5]\r\nhello"}) {
        const Loaded got = ReadBytes(Head + header + "[Envelope=0]\r\nDL\r\n[Destination=2]\r\nok");
        EXPECT_TRUE(got.error.isEmpty()) << header.toStdString() << ": " << got.error.toStdString();
        EXPECT_EQ(got.unknown, QStringList{QString()}) << header.toStdString();
        EXPECT_EQ(got.envelope, "DL");
        EXPECT_EQ(got.destination, "ok");
    }
}

TEST(QmStream, AFailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.env");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // What saves killed halfway left: one of a program gone, one of a program still running (pid 1).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    for (const QString &name :
         {QStringLiteral(".old.env.plk%1-abcdef").arg(child), QStringLiteral(".old.env.plk1-abcdef")}) {
        QFile left(dir.filePath(name));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write(QByteArray(1000, 'x'));
    }
    {
        TCompositeStampFileStream stream(path, TCompositeFileMode::fmCreate);
        stream.WriteFileHeader();
        stream.WriteBlock("Destination", QByteArrayView("new"));
        // Before Commit the target still holds its old bytes.
        EXPECT_EQ(FileBytes(path), "old contents");
        // Gone out of scope uncommitted, as when an exception interrupts a save.
    }
    EXPECT_EQ(FileBytes(path), "old contents");
    {
        TCompositeStampFileStream stream(path, TCompositeFileMode::fmCreate);
        stream.WriteFileHeader();
        stream.Commit();
        // Once committed, the stream refuses further writes.
        EXPECT_THROW(stream.WriteLine("late"), ECompositeFileError);
    }
    EXPECT_EQ(FileBytes(path), Head);
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup;
    EXPECT_FALSE(QFile::permissions(path) & others); // the old file's mode is kept
    // After the commit, only the live-pid leftover and the new file remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({".old.env.plk1-abcdef", "old.env"}));
}

TEST(QmStream, OpenAndCreateFailuresAreClear)
{
    QTemporaryDir dir;
    try {
        TCompositeStampFileStream stream(dir.filePath("missing.env"), TCompositeFileMode::fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const ECompositeFileError &e) {
        // The message starts with the full path in quotes.
        EXPECT_TRUE(e.Message().startsWith("Cannot open file \"" + dir.filePath("missing.env") + "\"."));
    }
    EXPECT_THROW(TCompositeStampFileStream(dir.filePath("no/such/folder.env"), TCompositeFileMode::fmCreate),
                 ECompositeFileError);
    // A directory and a device file are refused too, not only missing paths.
    EXPECT_THROW(TCompositeStampFileStream(dir.path(), TCompositeFileMode::fmOpenRead), ECompositeFileError);
    EXPECT_THROW(TCompositeStampFileStream("/dev/zero", TCompositeFileMode::fmOpenRead), ECompositeFileError);

    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    TCompositeStampFileStream reader(device, TCompositeFileMode::fmOpenRead);
    // A stream opened for reading throws on any write.
    EXPECT_THROW(reader.WriteLine("x"), ECompositeFileError);
}
