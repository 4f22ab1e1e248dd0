/*
 * Carries out requests that other programs send to the main window: macro lines, poked address
 * lines, and calls to open, print, start a new envelope, paste or insert an address. Requests that
 * add text are measured against kMaxAutomationText before anything changes, and the open, print,
 * new, paste and insert calls raise the window first with BringToFront. A cancel at a question or
 * a failure becomes a thrown ERequestCancelled or Exception, so the caller learns that nothing
 * happened. While printing or opening, a ShownReasons object stands in as the message service, so
 * the thrown message repeats the last error or warning the user saw rather than a generic one.
 */
#include "ui/main/MainForm.h"

#include "platform/Exception.h"
#include "platform/MessageService.h"
#include "platform/RichEdit.h"

#include <QDir>
#include <QScopedValueRollback>

// Other programs drive the window through these, between the user's own commands.

namespace {

// Keeps the last error or warning the window showed while it lives, so that the
// caller hears the same reason as the person.
class ShownReasons : public TMessageService
{
public:
    // Takes the service now in use as the one to forward to, and the installed pointer to put back
    // later; both are read before SetMessageService replaces them with this object.
    ShownReasons() : m_inner(MessageService()), m_previous(InstalledMessageService())
    {
        SetMessageService(this);
    }
    // Reinstalls the previous service when the object leaves scope, so nested instances unwind in
    // reverse order of creation.
    ~ShownReasons() override { SetMessageService(m_previous); }
    // Not copyable: a copy would be registered nowhere, yet its destructor would reinstall the
    // previous service again.
    ShownReasons(const ShownReasons &) = delete;
    ShownReasons &operator=(const ShownReasons &) = delete;

    // Records only errors and warnings, each replacing the one before. Every message is still
    // forwarded, so the person sees it and its answer is returned.
    int MessageDlg(const QString &message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) override
    {
        if (type == TMsgDlgType::Error || type == TMsgDlgType::Warning)
            m_last = message;
        return m_inner.MessageDlg(message, type, buttons, helpContext);
    }
    // Falls back to Otherwise when no error or warning was shown while this object was installed.
    QString Last(const QString &Otherwise) const { return m_last.isEmpty() ? Otherwise : m_last; }

private:
    TMessageService &m_inner;
    TMessageService *m_previous;
    QString m_last;
};

// Throws before any text is added; a count of exactly kMaxAutomationText is allowed.
void CheckAutomationText(qsizetype Characters)
{
    if (Characters > kMaxAutomationText)
        throw Exception(QStringLiteral("The text is too long: %L1 characters, where one call may add at most "
                                       "%L2 to the destination. Send it in parts, or save it in a file and "
                                       "open that.")
                            .arg(Characters)
                            .arg(kMaxAutomationText));
}

} // namespace

// Lines are compared without regard to case, so "NEW" and "Print" both match, and any other line
// is ignored. A thrown cancel or print failure skips the lines after it.
void TFormStampMain::DDEsystemExecuteMacro(const QStringList &Msg)
{
    for (const QString &line : Msg) {
        const QString macro = line.toLower();
        if (macro == QLatin1String("new")) {
            if (!NewEnvelope())
                throw ERequestCancelled(
                    QStringLiteral("A new envelope was cancelled at the question to save."));
        } else if (macro == QLatin1String("print")) {
            PrintForCaller();
        }
    }
}

void TFormStampMain::PrintForCaller()
{
    const ShownReasons reasons;
    // m_printForCaller is true only while PrintEnvelope runs and is put back even when it throws;
    // m_printRefusal is cleared so a refusal from an earlier call is not reported again.
    const QScopedValueRollback forCaller(m_printForCaller, true);
    m_printRefusal.clear();
    const TPrintOutcome outcome = PrintEnvelope(false);
    // A refusal recorded during the print takes precedence over whatever outcome PrintEnvelope
    // returned.
    if (!m_printRefusal.isEmpty())
        throw Exception(m_printRefusal);
    switch (outcome) {
    case TPrintOutcome::Printed: return;
    case TPrintOutcome::Cancelled: throw ERequestCancelled(QStringLiteral("Printing was cancelled."));
    case TPrintOutcome::NothingSelected:
        throw Exception(reasons.Last(QStringLiteral("No address was chosen to print.")));
    // NotPrinted falls through to the general failure below, with the last shown reason if there
    // was one.
    case TPrintOutcome::NotPrinted: break;
    }
    throw Exception(reasons.Last(QStringLiteral("The envelope was not printed.")));
}

void TFormStampMain::DDELoadAddressPokeData(const QStringList &Lines)
{
    // One character per line for its line break, plus the characters of every line: ["ab", "cde"]
    // gives 2 + 5 = 7.
    qsizetype characters = Lines.size();
    for (const QString &line : Lines)
        characters += line.size();
    CheckAutomationText(characters);
    RichEditDestination->AddLines(Lines);
}

void TFormStampMain::BringToFront()
{
    // A minimized window is restored to normal size; otherwise show() makes a hidden one visible.
    // It is repainted before being raised and given focus.
    if (isMinimized())
        showNormal();
    else
        show();
    repaint();
    raise();
    activateWindow();
}

void TFormStampMain::AutomationOpenEnvelope(const QString &Name)
{
    // The title and the recent files need the name whole, as from the command line.
    const QString target = Name.isEmpty() ? Name : QDir::current().absoluteFilePath(Name);
    BringToFront();
    // The save question comes before ShownReasons is made, so a warning shown during it is not
    // reported as the reason the file failed to open.
    if (!QueryDiscard())
        throw ERequestCancelled(
            QStringLiteral("Opening \"%1\" was cancelled at the question to save the envelope.").arg(target));
    // The window has said why; the caller must not think the file is open.
    const ShownReasons reasons;
    if (!OpenEnvelopeFile(this, target, false))
        throw Exception(reasons.Last(QStringLiteral("Could not open \"%1\".").arg(target)));
}

void TFormStampMain::AutomationPrintEnvelope()
{
    BringToFront();
    PrintForCaller();
}

void TFormStampMain::AutomationNewEnvelope()
{
    BringToFront();
    if (!NewEnvelope())
        throw ERequestCancelled(QStringLiteral("A new envelope was cancelled at the question to save."));
}

// An address put in by another program is not the user's unsaved work, but what
// the user typed before it still is.
void TFormStampMain::AutomationPasteAddress()
{
    // The clipboard is read and measured before the window is raised, so text over the limit
    // leaves both the window and the destination untouched.
    const std::optional<QTextDocumentFragment> address = RichEditDestination->ClipboardContent();
    if (address)
        CheckAutomationText(address->toPlainText().size());
    BringToFront();
    // The modified flag is cleared again only if it was clear before, so earlier typing still
    // counts as unsaved. An empty clipboard pastes nothing but still raises the window and
    // refreshes the menu.
    const bool modified = RichEditDestination->Modified();
    if (address)
        RichEditDestination->PasteContent(*address);
    if (!modified)
        RichEditDestination->SetModified(false);
    UpdateMenu();
}

void TFormStampMain::AutomationInsertAddress(const QString &Address)
{
    // Same steps as pasting, with Address added as one line.
    CheckAutomationText(Address.size());
    BringToFront();
    const bool modified = RichEditDestination->Modified();
    RichEditDestination->AddLine(Address);
    if (!modified)
        RichEditDestination->SetModified(false);
    UpdateMenu();
}
