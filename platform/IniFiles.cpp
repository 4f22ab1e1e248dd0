/*
 * Implements the parts of the INI store that need no parsed file: the destructor's last flush, the
 * raw value text read and written for a value, the checks that reject names and values the format
 * cannot hold, and the mapping of a registry key path to its Registry.ini. EncodeValue adds double
 * quotes just where DecodeValue would otherwise trim or unquote, so a written value reads back
 * unchanged.
 */
#include "platform/IniFiles.h"

#include "platform/CaseFolders.h"
#include "platform/IniFileText.h"

#include <algorithm>

using namespace IniText;

TIniFile::TIniFile(const QString &FileName) : m_fileName(FileName) {}

TIniFile::~TIniFile()
{
    // Pending writes are left by an update scope never closed, or by a failed
    // write already reported; a last try, silently.
    m_writeErrorHandler = nullptr;
    if (m_dirty) {
        try {
            Flush();
        } catch (const Exception &) {
        }
    }
}

QString TIniFile::DecodeValue(const QString &Raw)
{
    QString v = TrimBlanks(Raw);
    // Only a matching pair is stripped: `  'a b' ` gives `a b`, while `"x'` keeps both quotes.
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

QString TIniFile::StorableValue(const QString &Value)
{
    const auto unstorable = [](QChar c) {
        return c == QChar(0) || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    // Nearly every value is storable as it is: no copy then.
    if (std::none_of(Value.begin(), Value.end(), unstorable))
        return Value;
    QString v = Value;
    std::replace_if(v.begin(), v.end(), unstorable, QLatin1Char(' '));
    return v;
}

QString TIniFile::EncodeValue(const QString &Value)
{
    // Example: " x" becomes "\" x\"" and 'q' becomes "\"'q'\"", each of which DecodeValue turns
    // back into the value.
    const bool needsQuotes =
        (!Value.isEmpty() && (IsBlank(Value.front()) || IsBlank(Value.back())))
        || (Value.size() >= 2 && IsQuote(Value.front()) && Value.back() == Value.front());
    return needsQuotes ? QLatin1Char('"') + Value + QLatin1Char('"') : Value;
}

void TIniFile::CheckSection(const QString &Section)
{
    if (Section.isEmpty() || IsBlank(Section.front()) || IsBlank(Section.back())
        || Section.contains(QLatin1Char(']')) || HasAnyOf<u'\n', u'\r'>(Section))
        throw EIniFileException(QStringLiteral("Invalid section name \"%1\"").arg(Section));
}

void TIniFile::CheckIdent(const QString &Ident)
{
    // A key beginning with "[" or ";" would read back as a header or a comment line.
    if (Ident.isEmpty() || IsBlank(Ident.front()) || IsBlank(Ident.back())
        || HasAnyOf<u'=', u'\n', u'\r'>(Ident) || Ident.front() == QLatin1Char('[')
        || Ident.front() == QLatin1Char(';'))
        throw EIniFileException(QStringLiteral("Invalid key name \"%1\"").arg(Ident));
}

void TIniFile::CheckValue(const QString &Value)
{
    if (HasAnyOf<u'\n', u'\r', u'\0'>(Value))
        throw EIniFileException(
            QStringLiteral("A value with a line break or a NUL character cannot be stored"));
}

QString TRegistryIniFile::RegistryFileName(const QString &KeyPath, const QString &ConfigFolder)
{
    // SkipEmptyParts drops doubled or leading backslashes: "Software\\\\A\\B" gives A/B.
    QStringList parts = KeyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.front().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    // Key names are not paths here.
    for (QString &p : parts) {
        p.replace(QLatin1Char('/'), QLatin1Char('_'));
        // "." or ".." as a folder name would name the folder itself or its parent.
        if (p == QLatin1String(".") || p == QLatin1String(".."))
            p = QStringLiteral("_");
    }
    const QString folder = ForceDirectoriesNoCase(ConfigFolder, parts.join(QLatin1Char('/')));
    return ResolveNameNoCase(folder, QStringLiteral("Registry.ini"));
}

TRegistryIniFile::TRegistryIniFile(const QString &KeyPath, const QString &ConfigFolder)
    : TIniFile(RegistryFileName(KeyPath, ConfigFolder)), m_keyPath(KeyPath)
{
    // Registry reads hand a default back as it is.
    m_trimDefault = false;
}

int AsciiHexDigit(QChar c)
{
    // Example: 'c' gives 12, 'F' gives 15, 'G' gives -1.
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
