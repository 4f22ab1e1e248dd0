/*
 * Serves a scripted printer table to the print code in unit tests. AddPrinter fills a name list
 * and a map of capabilities, and OpenPrinter answers from that map. DefaultDevMode and
 * MergeDevMode pass through to the base Spooler unless a fail flag is set. StartDoc returns a job
 * whose delivery callback appends a Job to jobs. Counters and lastMergeIn record the calls so
 * tests can check them.
 */
#include "FakeSpooler.h"

#include <QIODevice>

namespace {

// A paper of w x l hundredths of a millimetre with its unprintable margins.
SpoolerPaper fakePaper(const char *media, int w, int l, int left, int top, int right, int bottom)
{
    SpoolerPaper p;
    p.keyword = QString::fromLatin1(media);
    p.width = w;
    p.length = l;
    p.left = left;
    p.top = top;
    p.right = right;
    p.bottom = bottom;
    return p;
}

} // namespace

PrinterCaps FakeSpooler::EnvelopeCaps(int Dpi)
{
    PrinterCaps caps;
    // All four margins are 635, which is 6.35 mm or a quarter inch.
    auto paper = [](const char *media, int w, int l) { return fakePaper(media, w, l, 635, 635, 635, 635); };
    // 21590 x 27940 hundredths of a millimetre is 215.9 x 279.4 mm, the 8.5 x 11 in named in the
    // media keyword.
    caps.papers = {paper("na_letter_8.5x11in", 21590, 27940),
                   paper("na_number-10_4.125x9.5in", 10478, 24130)};
    caps.bins.append(SpoolerBin{0, QStringLiteral("manual"), QString()});
    // Only one resolution is listed, so defaultResolution 0 is the only valid index.
    caps.resolutions = {{Dpi, Dpi}};
    caps.defaultResolution = 0;
    NumberPapersAndBins(caps);
    return caps;
}

PrinterCaps FakeSpooler::OfficeCaps()
{
    PrinterCaps caps;
    // Margins in inches: left 635 is 0.25, top 318 is about 0.125, right 432 is about 0.17, and
    // bottom 1270 is 0.5.
    auto paper = [](const char *media, int w, int l) { return fakePaper(media, w, l, 635, 318, 432, 1270); };
    caps.papers = {paper("na_letter_8.5x11in", 21590, 27940), paper("iso_a4_210x297mm", 21000, 29700),
                   paper("na_number-10_4.125x9.5in", 10478, 24130), paper("iso_dl_110x220mm", 11000, 22000)};
    for (const char *s : {"top", "bottom", "manual", "envelope"})
        caps.bins.append(SpoolerBin{0, QString::fromLatin1(s), QString()});
    caps.resolutions = {{300, 300}, {600, 600}, {1200, 600}};
    // Index 1 picks {600, 600} from the list above.
    caps.defaultResolution = 1;
    caps.qualities = {DMRES_DRAFT, DMRES_MEDIUM, DMRES_HIGH};
    caps.color = true;
    caps.defaultColor = true;
    caps.duplex = true;
    NumberPapersAndBins(caps);
    return caps;
}

void FakeSpooler::AddPrinter(const QString &name, const PrinterCaps &caps)
{
    m_names.append(name);
    // A repeated name replaces its capabilities but is appended to m_names again, so PrinterNames
    // lists it twice.
    m_caps[name] = caps;
}

bool FakeSpooler::OpenPrinter(const QString &name, PrinterCaps &caps)
{
    // Counted before the checks, so a refused open still counts.
    ++openCalls;
    // Fails for names never added and for names passed to FailOpen, leaving caps unchanged.
    if (m_failOpen.contains(name) || !m_caps.contains(name))
        return false;
    caps = m_caps[name];
    return true;
}

bool FakeSpooler::DefaultDevMode(const QString &name, const PrinterCaps &caps, DevMode &out)
{
    if (failDefaults)
        return false;
    return Spooler::DefaultDevMode(name, caps, out);
}

bool FakeSpooler::MergeDevMode(const QString &name, const PrinterCaps &caps, const DevMode &in, DevMode &out)
{
    ++mergeCalls;
    // Recorded before the failMerge check, so tests see the input even of a failed merge.
    lastMergeIn = in;
    if (failMerge)
        return false;
    return Spooler::MergeDevMode(name, caps, in, out);
}

std::unique_ptr<SpoolJob> FakeSpooler::StartDoc(const QString &name, const PrinterCaps &caps,
                                                const DevMode &dm, const QString &title, QString &error)
{
    // The hook runs before failStartDoc is checked, so it fires even when the start is refused.
    if (onStartDoc)
        onStartDoc();
    if (failStartDoc) {
        error = QStringLiteral("The fake printer refuses to start.");
        return nullptr;
    }
    return std::make_unique<SpoolJob>(GeometryFor(caps, dm), title,
                                      [this, name, title, dm](QIODevice &pdf, int pages, QString &err) {
                                          if (failDeliver) {
                                              err = QStringLiteral("The fake printer lost the job.");
                                              return false;
                                          }
                                          jobs.append(Job{name, title, dm, pages, pdf.readAll()});
                                          return true;
                                      });
}
