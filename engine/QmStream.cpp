/*
 * Reads and writes a composite file made of a signature line, a warning line, and then blocks,
 * each a "[Name=size]" header line followed by exactly that many raw bytes, with every line ending
 * in CR LF. A reader calls IsValidFile first, then alternates ReadBlockHeader with ReadBlock or
 * SkipBlock; m_pendingSize carries the size of the block just announced from one call to the next.
 * A writer calls WriteFileHeader, then WriteBlock or WriteLine, then Commit. Every failure is
 * thrown as ECompositeFileError, and a subclass supplies the signature through GetSignature.
 */
#include "engine/QmStream.h"

#include "platform/AtomicSave.h"
#include "platform/RegularFile.h"
#include "platform/Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace {

// The second line of every written file; IsValidFile reads past it without looking at its content.
const char *const WarningLine = "*** DO NOT TRY TO EDIT THIS FILE!!! ***";
// Written after every line; ReadLineBytes ends a line only at a CR directly followed by an LF.
const QByteArrayView LineEnd("\r\n", 2);

// Files from Windows hold the ANSI code page; ours hold UTF-8.
QString DecodeText(const QByteArray &Bytes)
{
    return DecodeUtf8OrWindows1252(Bytes);
}

// Only the size in a block header passes through this, so a sign, a space or any non-ASCII digit
// makes that header malformed.
bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

TCompositeFileStream::TCompositeFileStream(const QString &FileName, TCompositeFileMode Mode)
    : m_fileName(FileName), m_writing(Mode == TCompositeFileMode::fmCreate)
{
    if (m_writing) {
        // What a save killed halfway left in this folder goes first: it may be what fills the disk.
        RemoveAbandonedSaveFiles(QFileInfo(FileName).absolutePath());
        // All writes go to this save file; the old file is replaced only when Commit succeeds.
        auto file = std::make_unique<AtomicSaveFile>(FileName);
        if (!file->open(QIODevice::WriteOnly))
            throw ECompositeFileError(file->errorString());
        m_file = std::move(file);
    } else {
        // A folder, pipe or device would hang the reader or never end.
        auto file = std::make_unique<QFile>(FileName);
        QString error;
        if (!OpenRegularFile(*file, kMaxDocumentBytes, error))
            throw ECompositeFileError(error);
        m_file = std::move(file);
    }
    // Every read and write goes through m_device, so both constructors set it; here it points into
    // m_file, which the stream owns.
    m_device = m_file.get();
}

// The device is borrowed, not owned, and must outlive the stream; with m_file null, Commit only
// marks the stream committed.
TCompositeFileStream::TCompositeFileStream(QIODevice &Device, TCompositeFileMode Mode,
                                           const QString &DisplayName)
    : m_fileName(DisplayName), m_device(&Device), m_writing(Mode == TCompositeFileMode::fmCreate)
{}

// An uncommitted save discards its temporary file, leaving the old file as it was.
TCompositeFileStream::~TCompositeFileStream() = default;

qint64 TCompositeFileStream::Position() const
{
    return m_device->pos();
}

qint64 TCompositeFileStream::Size() const
{
    return m_device->size();
}

void TCompositeFileStream::Damaged(const QString &Why) const
{
    throw ECompositeFileError(QStringLiteral("The file \"%1\" is damaged: %2.").arg(m_fileName, Why));
}

void TCompositeFileStream::ReadFailed() const
{
    const QString why = m_device->errorString();
    throw ECompositeFileError(QStringLiteral("Cannot read file \"%1\". %2").arg(m_fileName, why));
}

void TCompositeFileStream::WriteFailed() const
{
    // The save helper says why in words; other devices give their own reason.
    if (dynamic_cast<const AtomicSaveFile *>(m_device))
        throw ECompositeFileError(m_device->errorString());
    throw ECompositeFileError(
        QStringLiteral("Cannot write to file \"%1\". %2").arg(m_fileName, m_device->errorString()));
}

void TCompositeFileStream::RequireReadable() const
{
    if (m_writing || !m_device->isReadable())
        throw ECompositeFileError(QStringLiteral("File \"%1\" is not open for reading.").arg(m_fileName));
}

void TCompositeFileStream::RequireWritable() const
{
    if (!m_writing || !m_device->isWritable() || m_committed)
        throw ECompositeFileError(QStringLiteral("File \"%1\" is not open for writing.").arg(m_fileName));
}

// Returns false once more than Limit bytes would be kept, and true at CR LF or at the end of data.
// Lone CR and LF bytes are dropped, never stored. For "ab\r\ncd" the first call gives "ab" with
// m_lineEnded true, and the second gives "cd" with m_lineEnded false.
bool TCompositeFileStream::ReadLineBytes(QByteArray &Line, qint64 Limit)
{
    RequireReadable();
    Line.clear();
    m_lineEnded = false;
    bool afterCr = false;
    char c;
    while (m_device->getChar(&c)) {
        if (c == '\r') {
            afterCr = true;
        } else if (c == '\n') {
            if (afterCr) {
                m_lineEnded = true;
                return true;
            }
        } else {
            afterCr = false;
            if (Line.size() >= Limit)
                return false;
            Line.append(c);
        }
    }
    // getChar failing before the end of the device is a read error, not the end of the file.
    if (!m_device->atEnd())
        ReadFailed();
    return true;
}

QByteArray TCompositeFileStream::ReadRawLine()
{
    QByteArray line;
    if (!ReadLineBytes(line, MaxLineLength))
        Damaged(QStringLiteral("a line is longer than %1 bytes").arg(MaxLineLength));
    return line;
}

QString TCompositeFileStream::ReadLine()
{
    return DecodeText(ReadRawLine());
}

bool TCompositeFileStream::IsValidFile()
{
    RequireReadable();
    // Clears any announced block so that a later SkipBlock does not jump forward from the start of
    // the file.
    m_pendingSize = 0;
    if (!m_device->seek(0))
        ReadFailed();
    m_endsInsideSignature = false;
    QByteArray first;
    const QByteArray signature = GetSignature().toLatin1();
    // A text file with one endless line is simply not ours.
    if (!ReadLineBytes(first, MaxLineLength) || first != signature) {
        // True when the file stops partway through the signature with no line end, for example a
        // file holding only its first five bytes; this lets a cut-off file be told apart from a
        // foreign one.
        m_endsInsideSignature =
            !m_lineEnded && first.size() < signature.size() && signature.startsWith(first);
        return false;
    }
    ReadRawLine(); // the warning line, whatever it holds
    return true;
}

bool TCompositeFileStream::EndOfFile() const
{
    return Position() >= Size();
}

QString TCompositeFileStream::ReadBlockHeader()
{
    // Unread data of the previous block is never taken for headers.
    SkipBlock();
    QByteArray line;
    if (!ReadLineBytes(line, MaxLineLength))
        Damaged(QStringLiteral("a block header is longer than %1 bytes").arg(MaxLineLength));
    // For "[Addr=12]" the name is "Addr" and 12 bytes are pending. "Addr=12" without brackets also
    // leaves 12 pending but returns an empty name. "[Addr=-3]" returns empty and leaves nothing
    // pending.
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return DecodeText(line); // a line of its own: an unknown block of size 0

    // A header that is not well formed (a signed size, a missing "[" or "]") is an
    // unknown block, for the caller to report and read past: its bytes, when it
    // gives their number, are skipped so that they are never taken for headers.
    const bool bracketed = line.startsWith('[') && line.endsWith(']');
    const QString name = DecodeText(line.mid(bracketed ? 1 : 0, eq - (bracketed ? 1 : 0)));
    const QByteArray sizeText = line.mid(eq + 1, line.size() - eq - 1 - (line.endsWith(']') ? 1 : 0));
    if (sizeText.isEmpty() || !std::all_of(sizeText.begin(), sizeText.end(), IsAsciiDigit))
        return QString();
    qint64 size = 0;
    // Checking after each digit keeps the running value far below the qint64 limit, since it
    // exceeds the qint32 limit by at most one multiplication by ten.
    for (char c : sizeText) {
        size = size * 10 + (c - '0');
        if (size > std::numeric_limits<qint32>::max())
            Damaged(QStringLiteral("the size of block \"%1\" is too large").arg(name));
    }
    // Bounding the size by the bytes still left lets both ReadBlock overloads and SkipBlock trust
    // it without further size checks.
    const qint64 left = Size() - Position();
    if (size > left)
        Damaged(QStringLiteral("block \"%1\" needs %2 bytes, but only %3 are left")
                    .arg(name)
                    .arg(size)
                    .arg(left));
    m_pendingSize = static_cast<int>(size);
    return bracketed ? name : QString();
}

void TCompositeFileStream::ReadBlock(QIODevice &Dest)
{
    RequireReadable();
    // Clearing the pending size first means a throw part-way through leaves no block announced;
    // the data moves in 64 KiB chunks through a buffer on the stack.
    qint64 left = m_pendingSize;
    m_pendingSize = 0;
    char buffer[65536];
    while (left > 0) {
        const qint64 chunk = std::min<qint64>(left, sizeof buffer);
        if (m_device->read(buffer, chunk) != chunk)
            Damaged(QStringLiteral("the file ends inside a block"));
        if (Dest.write(buffer, chunk) != chunk)
            throw ECompositeFileError(
                QStringLiteral("Cannot copy data from file \"%1\". %2").arg(m_fileName, Dest.errorString()));
        left -= chunk;
    }
}

QByteArray TCompositeFileStream::ReadBlock()
{
    RequireReadable();
    const qint64 size = m_pendingSize;
    m_pendingSize = 0;
    // With no block announced, nothing is read and the result is empty.
    if (size <= 0)
        return {};
    // The header check bounded size by the bytes left in the file.
    QByteArray data = m_device->read(size);
    if (data.size() != size)
        Damaged(QStringLiteral("the file ends inside a block"));
    return data;
}

void TCompositeFileStream::SkipBlock()
{
    RequireReadable();
    const qint64 size = m_pendingSize;
    m_pendingSize = 0;
    if (size <= 0)
        return;
    // Seeks past the block's bytes rather than reading them; it throws when they would run past
    // the end of the file.
    const qint64 target = Position() + size;
    if (target > Size())
        Damaged(QStringLiteral("the file ends inside a block"));
    if (!m_device->seek(target))
        ReadFailed();
}

void TCompositeFileStream::WriteBytes(QByteArrayView Bytes)
{
    RequireWritable();
    // Empty data writes nothing, but the stream must still be writable.
    if (Bytes.isEmpty())
        return;
    if (m_device->write(Bytes.data(), Bytes.size()) != Bytes.size())
        WriteFailed();
}

void TCompositeFileStream::WriteFileHeader()
{
    RequireWritable();
    // The header always goes at the very start of the device, whatever was written before.
    if (!m_device->seek(0))
        WriteFailed();
    WriteBytes(GetSignature().toLatin1());
    WriteBytes(LineEnd);
    WriteBytes(WarningLine);
    WriteBytes(LineEnd);
}

void TCompositeFileStream::WriteBlockHeader(const QString &Name, qint64 Size)
{
    // The same qint32 limit that ReadBlockHeader enforces, so every block saved can be read back;
    // a 5-byte block gets the header "[Name=5]" followed by CR LF.
    if (Size < 0 || Size > std::numeric_limits<qint32>::max())
        throw ECompositeFileError(
            QStringLiteral("Block \"%1\" is too large to be saved (%2 bytes).").arg(Name).arg(Size));
    QByteArray line;
    line += '[';
    line += Name.toUtf8();
    line += '=';
    line += QByteArray::number(Size);
    line += ']';
    line += LineEnd;
    WriteBytes(line);
}

void TCompositeFileStream::WriteBlock(const QString &Name, QByteArrayView Data)
{
    WriteBlockHeader(Name, Data.size());
    WriteBytes(Data);
}

void TCompositeFileStream::WriteBlock(const QString &Name, QIODevice &Source)
{
    RequireWritable();
    // Sequential sources can be neither sized nor rewound, so they are read as they come.
    if (!Source.isSequential()) {
        if (Source.size() > std::numeric_limits<qint32>::max())
            throw ECompositeFileError(QStringLiteral("Block \"%1\" is too large to be saved (%2 bytes).")
                                          .arg(Name)
                                          .arg(Source.size()));
        if (!Source.seek(0))
            throw ECompositeFileError(
                QStringLiteral("Cannot read the data of block \"%1\". %2").arg(Name, Source.errorString()));
    }
    const QByteArray data = Source.readAll();
    // A short read from a sized source fails the save instead of storing a truncated block.
    if (!Source.isSequential() && data.size() != Source.size())
        throw ECompositeFileError(
            QStringLiteral("Cannot read the data of block \"%1\". %2").arg(Name, Source.errorString()));
    WriteBlock(Name, data);
}

void TCompositeFileStream::WriteLine(const QString &S)
{
    // UTF-8 never uses the bytes 13 and 10 inside a character.
    QByteArray bytes = S.toUtf8();
    // Replacing CR and LF with spaces keeps the text on one line when it is read back.
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    bytes += LineEnd;
    WriteBytes(bytes);
}

void TCompositeFileStream::Commit()
{
    RequireWritable();
    // Set before the commit, so later writes are refused even when the commit throws.
    m_committed = true;
    if (auto *save = dynamic_cast<AtomicSaveFile *>(m_file.get())) {
        if (!save->commit())
            throw ECompositeFileError(save->errorString());
    }
}

QString TCompositeStampFileStream::GetSignature() const
{
    // WriteFileHeader writes this as Latin-1, and IsValidFile compares the first line with it byte
    // for byte.
    return QStringLiteral("[Morvane_Software_Plikora_Envelope]");
}
