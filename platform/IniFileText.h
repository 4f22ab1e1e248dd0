#pragma once

#include <QString>

#include <algorithm>

// Text rules of the INI format shared by its reader and writer.
namespace IniText {

bool IsBlank(QChar c);
QString TrimBlanks(const QString &s);
// What names are compared by: their case folding.
QString Folded(const QString &s);
// The hash of a name's folding.
quint32 NameHash(const QString &s);
bool IsAscii(const QString &s);
// Folded(a) == Folded(b).
bool SameName(const QString &a, const QString &b);
// Equal text, without comparing when both share it (names passed along again).
bool SameText(const QString &a, const QString &b);
// Blanks and NULs only: what reads as no line at all.
bool IsBlankLine(const QString &s);
bool IsQuote(QChar c);
bool ParseInteger(const QString &text, int &result);

// Whether the text holds one of the given ASCII characters below '@', in one pass
// (the checks run for every key written).
template <char16_t... Chars> bool HasAnyOf(const QString &s)
{
    static_assert(((Chars < 64) && ...));
    constexpr quint64 mask = ((quint64(1) << Chars) | ...);
    return std::any_of(s.begin(), s.end(), [](QChar ch) {
        const char16_t u = ch.unicode();
        return u < 64 && (mask >> u) & 1;
    });
}

} // namespace IniText
