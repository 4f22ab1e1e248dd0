/*
 * Builds a browser page that carries every envelope definition as hidden form inputs, then opens
 * it. PrinterInfoInputs escapes and joins the inputs, FillPrinterInfoTemplate puts them in place
 * of the template's placeholder, and WritePrinterInfoPage saves the result in a folder created
 * once per run. The folder path is the only shared state: privateFolder creates it on demand, and
 * RemovePrinterInfoFolder deletes it, after which the next page gets a new one. Failures to read
 * the template, create the folder or write the page are thrown as Exception.
 */
#include "ui/definitions/SendPrinterInfo.h"

#include "platform/AtomicSave.h"
#include "platform/Exception.h"
#include "platform/ProgramFiles.h"
#include "platform/RegularFile.h"
#include "platform/UrlOpener.h"
#include "platform/Windows1252.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <utility>

namespace {

// Only the first occurrence on each template line is replaced.
const QString marker = QStringLiteral("xxxxx");

QString escaped(const QString &text)
{
    // A stored description must not turn into markup or script in the browser.
    return text.toHtmlEscaped();
}

// This run's private folder (mode 0700, a name nobody can guess), made on first use.
QString folder;

// A folder deleted from outside during the run fails the isDir check and is replaced by a new one.
QString privateFolder()
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/plikora-XXXXXX"));
        if (!dir.isValid())
            throw Exception(QStringLiteral("Cannot create a temporary folder in \"%1\". %2")
                                .arg(QDir::tempPath(), dir.errorString()));
        // Without this, QTemporaryDir would delete the folder when dir goes out of scope at the
        // end of this block.
        dir.setAutoRemove(false);
        folder = dir.path();
    }
    return folder;
}

} // namespace

// Clearing the path makes the next page create a fresh folder; when no folder was made, this does
// nothing.
void RemovePrinterInfoFolder()
{
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
    folder.clear();
}

void AddHiddenInput(QString &Inputs, const QString &Name, const QString &Value)
{
    // The two-argument arg fills %1 and %2 in one pass, so a name or value that itself contains %2
    // is not substituted again.
    Inputs +=
        QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(escaped(Name), escaped(Value));
}

// Count comes first. Then, for the definition at index i, Envelope{i+1} holds its description,
// followed by Envelope{i+1}_PrinterName and one input per numeric field, such as
// Envelope2_PaperSize for the second. An empty list gives only Count, with the value 0.
QString PrinterInfoInputs(const TDescribedList<TEnvelopeData> &List)
{
    QString inputs;
    AddHiddenInput(inputs, QStringLiteral("Count"), QString::number(List.Count()));
    for (int i = 0; i < List.Count(); ++i) {
        const TEnvelopeData &data = *List.Object(i);
        const QString name = QStringLiteral("Envelope%1").arg(i + 1);
        AddHiddenInput(inputs, name, List.Description(i));
        const std::pair<const char *, int> fields[] = {{"Fields", data.Fields},
                                                       {"Orientation", data.Orientation},
                                                       {"PaperSize", data.PaperSize},
                                                       {"PaperLength", data.PaperLength},
                                                       {"PaperWidth", data.PaperWidth},
                                                       {"DefaultSource", data.DefaultSource},
                                                       {"PrintQuality", data.PrintQuality},
                                                       {"ReturnLeft", data.ReturnLeft()},
                                                       {"ReturnTop", data.ReturnTop()},
                                                       {"DestinationLeft", data.DestinationLeft()},
                                                       {"DestinationBottom", data.DestinationBottom()},
                                                       {"AttentionLeft", data.AttentionLeft()},
                                                       {"AttentionBottom", data.AttentionBottom()},
                                                       {"FacingMarkFromRight", data.FacingMarkFromRight()}};
        const QString prefix = name + QLatin1Char('_');
        AddHiddenInput(inputs, prefix + QStringLiteral("PrinterName"), data.FullPrinterName);
        for (const auto &[field, value] : fields)
            AddHiddenInput(inputs, prefix + QLatin1String(field), QString::number(value));
    }
    return inputs;
}

// Lines without the placeholder pass unchanged, and the inserted inputs are not searched again.
QStringList FillPrinterInfoTemplate(const QStringList &Lines, const QString &Inputs)
{
    QStringList filled = Lines;
    for (QString &line : filled) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0)
            line.replace(at, marker.size(), Inputs);
    }
    return filled;
}

// The template is read up to kMaxDocumentBytes, decoded as UTF-8 or Windows-1252, split on any of
// the three line endings and joined back with \n before being written as UTF-8. Each call
// overwrites the same file name in the private folder.
QString WritePrinterInfoPage(const QString &Inputs)
{
    const QString templateName = ProgramDataFile(QStringLiteral("sendprinterinfo.htm"));
    QByteArray bytes;
    QString error;
    if (!ReadRegularFile(templateName, kMaxDocumentBytes, bytes, error))
        throw Exception(error);
    const QStringList lines =
        DecodeUtf8OrWindows1252(bytes).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    const QString page = QDir(privateFolder()).filePath(QStringLiteral("sendprinterinfo.htm"));
    if (!SaveFileAtomically(page, FillPrinterInfoTemplate(lines, Inputs).join(QLatin1Char('\n')).toUtf8(),
                            error))
        throw Exception(error);
    return page;
}

void SendPrinterInfo(const TDescribedList<TEnvelopeData> &List)
{
    const QString page = WritePrinterInfoPage(PrinterInfoInputs(List));
    // The page's path goes out as a fully encoded file URL; the message passed along names the
    // saved path, so the page can still be opened from there.
    OpenOrSay(QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded),
              QStringLiteral("No web browser could be started to show the printer information page. The page "
                             "is saved as %1; open it in a web browser to send it.")
                  .arg(page));
}
