#include "platform/IniFileText.h"

#include "platform/IniFiles.h"

#include <cstring>
#include <optional>

namespace IniText {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\v')
           || c == QLatin1Char('\f');
}

QString TrimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// What names are compared by: their case folding. Names are nearly always ASCII,
// folded here without the Unicode tables (which cost most of a large save).
QString Folded(const QString &s)
{
    const QChar *p = s.constData();
    qsizetype firstUpper = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = p[i].unicode();
        if (c >= 0x80)
            return s.toCaseFolded();
        if (firstUpper < 0 && c >= u'A' && c <= u'Z')
            firstUpper = i;
    }
    if (firstUpper < 0)
        return s;
    QString folded = s;
    QChar *d = folded.data();
    for (qsizetype i = firstUpper; i < folded.size(); ++i) {
        const char16_t c = d[i].unicode();
        if (c >= u'A' && c <= u'Z')
            d[i] = QChar(char16_t(c + (u'a' - u'A')));
    }
    return folded;
}

// The hash of a name's folding, without making the folded copy for ASCII names.
// Four characters at a time; setting bit 5 of every ASCII character is as good
// as folding for a hash (equal folded names hash equal, some others too).
quint32 NameHash(const QString &s)
{
    const auto hashOf = [](const QString &text, bool asciiOnly) -> std::optional<quint32> {
        const QChar *p = text.constData();
        const qsizetype n = text.size();
        quint64 h = 0x9E3779B97F4A7C15ULL ^ quint64(n);
        const auto mix = [&h](quint64 w) {
            h = (h ^ (w | 0x0020002000200020ULL)) * 0xFF51AFD7ED558CCDULL;
            h ^= h >> 32;
        };
        qsizetype i = 0;
        for (; i + 4 <= n; i += 4) {
            quint64 w;
            std::memcpy(&w, p + i, sizeof w);
            if (asciiOnly && (w & 0xFF80FF80FF80FF80ULL))
                return std::nullopt;
            mix(w);
        }
        if (i < n) {
            quint64 w = 0;
            for (int shift = 0; i < n; ++i, shift += 16) {
                if (asciiOnly && p[i].unicode() >= 0x80)
                    return std::nullopt;
                w |= quint64(p[i].unicode()) << shift;
            }
            mix(w);
        }
        h ^= h >> 29;
        h *= 0xC4CEB9FE1A85EC53ULL;
        return quint32(h ^ (h >> 32));
    };
    if (const auto h = hashOf(s, true))
        return *h;
    return *hashOf(Folded(s), false);
}

bool IsAscii(const QString &s)
{
    for (const QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Folded(a) == Folded(b), folding only when a name is not ASCII.
bool SameName(const QString &a, const QString &b)
{
    if (a.size() == b.size()) {
        const QChar *p = a.constData();
        const QChar *q = b.constData();
        qsizetype i = 0;
        for (; i < a.size(); ++i) {
            char16_t x = p[i].unicode(), y = q[i].unicode();
            if (x == y)
                continue;
            if (x >= 0x80 || y >= 0x80)
                break;
            if (x >= u'A' && x <= u'Z')
                x = char16_t(x + (u'a' - u'A'));
            if (y >= u'A' && y <= u'Z')
                y = char16_t(y + (u'a' - u'A'));
            if (x != y)
                return false;
        }
        if (i == a.size())
            return true;
    } else if (IsAscii(a) && IsAscii(b)) {
        return false;
    }
    return Folded(a) == Folded(b);
}

// Equal text, without comparing when both share it (names passed along again).
bool SameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// Blanks and NULs only: what reads as no line at all.
bool IsBlankLine(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return IsBlank(c) || c == QChar(0); });
}

bool IsQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

bool ParseInteger(const QString &text, int &result)
{
    const QString s = TrimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s.at(i) == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s.at(i) == QLatin1Char('0')
               && (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    if (i >= s.size())
        return false;
    qint64 value = 0;
    for (; i < s.size(); ++i) {
        int d = hex ? AsciiHexDigit(s.at(i))
                    : (s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9' ? s.at(i).unicode() - '0' : -1);
        if (d < 0)
            return false;
        value = value * (hex ? 16 : 10) + d;
        if (value > 0xFFFFFFFFLL)
            return false;
    }
    if (hex) {
        // Hex spells the 32-bit pattern: $FFFFFFFF is -1.
        qint64 v = value > 0x7FFFFFFFLL ? value - 0x100000000LL : value;
        result = static_cast<int>(negative ? -v : v);
        if (negative && v == -0x80000000LL)
            return false;
        return true;
    }
    if (negative)
        value = -value;
    if (value < -0x80000000LL || value > 0x7FFFFFFFLL)
        return false;
    result = static_cast<int>(value);
    return true;
}

} // namespace IniText
