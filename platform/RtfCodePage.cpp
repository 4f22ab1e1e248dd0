/*
 * Turns bytes of a given code page into a QString. Decode picks the path: Windows-1252 for code
 * page 1252 or 0, Latin-1 for kSymbol, a fixed table for kSymbolFont, and Latin-1 for bytes that
 * are all ASCII. Any other code page goes through iconv under the name IconvName gives it, and
 * falls back to Windows-1252 when there is no name or iconv cannot open it. OfCharset turns a
 * charset number into a code page for Decode. No state is shared between calls.
 */
#include "platform/RtfCodePage.h"

#include "platform/Windows1252.h"

#include <QHash>
#include <cerrno>
#include <iconv.h>

namespace {

// A nullptr result sends Decode to Windows-1252. An unlisted code page from 10000 to 10099 gets
// MACINTOSH, so 10081 gives MACINTOSH while 10100 gives nullptr.
const char *IconvName(int codePage)
{
    switch (codePage) {
    case 437: return "CP437";
    case 850: return "CP850";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 10001: return "SHIFT_JIS";
    case 10002: return "BIG5";
    case 10003: return "EUC-KR";
    case 10007: return "MAC-CYRILLIC";
    case 10008: return "GB2312";
    case 10017: return "MACUKRAINIAN";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    default:
        // The other Mac code pages share Mac Roman's letters far more than Windows-1252's.
        return codePage >= 10000 && codePage < 10100 ? "MACINTOSH" : nullptr;
    }
}

// Converts to UTF-16LE in passes, appending each pass's output. It falls back to Windows-1252 when
// iconv has no converter for the name.
QString DecodeIconv(const QByteArray &bytes, const char *name)
{
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return DecodeWindows1252(bytes);
    QString out;
    QByteArray in = bytes;
    char *inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    // Any output that does not fit is handled by the E2BIG branch below, so this size only decides
    // how many passes a conversion takes. For example, 3 input bytes give a 20-byte buffer.
    QByteArray buffer(static_cast<qsizetype>(inLeft * 4 + 8), '\0');
    while (inLeft > 0) {
        char *outPtr = buffer.data();
        size_t outLeft = static_cast<size_t>(buffer.size());
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // The bytes written, halved, give the UTF-16 units. They must be taken now, because the
        // next pass writes over the same buffer from its start.
        out.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.constData()),
                                      (buffer.size() - static_cast<qsizetype>(outLeft)) / 2));
        if (rc == static_cast<size_t>(-1)) {
            // The buffer filled up; its contents were appended above, so the loop goes on from
            // inPtr with an empty buffer.
            if (errno == E2BIG)
                continue;
            // An invalid or cut-off sequence: one replacement for its first byte.
            out.append(QChar(QChar::ReplacementCharacter));
            ++inPtr;
            --inLeft;
            // Resets iconv's shift state so the skipped sequence does not affect the bytes after
            // it.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// The Symbol font's characters from 0x20; 0 where it has no sign.
// clang-format off
const char16_t kSymbolFontChars[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
    0,      0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0,      0,      0x21B5,
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0x232A, 0x222B, 0x2320, 0,      0x2321, 0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
};
// clang-format on

} // namespace

namespace RtfCodePage {

char16_t SymbolFontChar(unsigned char byte)
{
    // Bytes below 0x20 give 0; the table starts at 0x20, so byte 0x41 reads entry 33.
    return byte >= 0x20 ? kSymbolFontChars[byte - 0x20] : 0;
}

QString Decode(const QByteArray &bytes, int codePage)
{
    // 0 is what OfCharset returns for a charset it does not know.
    if (codePage == 1252 || codePage == 0)
        return DecodeWindows1252(bytes);
    if (codePage == kSymbol)
        return QString::fromLatin1(bytes);
    if (codePage == kSymbolFont) {
        QString out(bytes.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            // A byte the font has no sign for keeps its private-use number, as \uN does.
            const char16_t c = SymbolFontChar(b);
            // With no sign in the table, a byte of 0x20 or more becomes 0xF000 plus the byte (0x80
            // gives U+F080). A byte below 0x20 keeps its own value.
            out[i] = QChar(c ? c : b >= 0x20 ? char16_t(0xF000 + b) : char16_t(b));
        }
        return out;
    }
    // Text that is all ASCII skips iconv: Latin-1 reads each byte below 0x80 as the character of
    // the same number.
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);
    const char *name = IconvName(codePage);
    return name ? DecodeIconv(bytes, name) : DecodeWindows1252(bytes);
}

// An unknown charset gives 0, which Decode reads as Windows-1252. Some results, such as 10005,
// have no case in IconvName and decode as MACINTOSH.
int OfCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 2: return kSymbol;
    case 77: return 10000;
    case 78: return 10001;
    case 79: return 10003;
    case 80: return 10008;
    case 81: return 10002;
    case 82: return 10003;
    case 83: return 10005;
    case 84: return 10004;
    case 85: return 10006;
    case 86: return 10081;
    case 87: return 10021;
    case 88: return 10029;
    case 89: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    default: return 0;
    }
}

// True only for these four code pages; every other value, including the 10000-range ones, gives
// false.
bool IsDoubleByte(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

} // namespace RtfCodePage
