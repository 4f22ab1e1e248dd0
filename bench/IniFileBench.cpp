// Saving 100 (and, in one update, 1,000) envelope definitions' worth of keys (about 3,000 per 100) through
// the public store calls: each definition's printer-setup block (a 200-byte device mode, then three
// custom-size keys) and 25 list keys in "Envelopes". Reports the file rewrites. Also what start-up does with
// a settings file of 100,000 sections: read it, list its sections, read a few keys and write one; or erase
// them all in one update, as the start-up does with printer setups no definition uses.
#include "foundation/QmIniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void SaveDefinitions(TZambIniFile &ini, int definitions, int &keys)
{
    const QByteArray devMode(200, '\x5a');
    // Erased first, so each iteration, which reopens the file the previous one left, starts
    // Envelopes afresh.
    ini.EraseSection(QStringLiteral("Envelopes"));
    ini.WriteInteger(QStringLiteral("Envelopes"), QStringLiteral("Count"), definitions);
    keys = 1;
    for (int i = 1; i <= definitions; ++i) {
        // Each definition gets its own setup section, named from a fixed base plus i, so 100
        // definitions make 100 sections besides Envelopes.
        const QString section = QStringLiteral("IniId_%1").arg(1163680496 + i);
        ini.WriteBinary(section, devMode);
        ini.WriteBool(section, QStringLiteral("CustomSize"), false);
        ini.WriteInteger(section, QStringLiteral("CustomWidth"), 800);
        ini.WriteInteger(section, QStringLiteral("CustomHeight"), 400);
        keys += 1 + 7 + 3;
        const QString n = QString::number(i);
        ini.WriteString(QStringLiteral("Envelopes"), QStringLiteral("Envelope") + n,
                        QStringLiteral("Envelope number ") + n);
        ini.WriteString(QStringLiteral("Envelopes"), QStringLiteral("Description") + n,
                        QStringLiteral("Printer ") + n);
        // 18 more keys per entry, named Field<k>_<i> so that every definition's keys are distinct;
        // for example, Field3_7 holds 75.
        for (int k = 0; k < 18; ++k)
            ini.WriteInteger(QStringLiteral("Envelopes"), QStringLiteral("Field%1_%2").arg(k).arg(i), k * 25);
        keys += 20;
    }
}

// batched wraps the whole save in one TIniUpdate, and the other path makes the same writes with no
// update around them. The rewrites counter shows the difference.
void Run(benchmark::State &state, bool batched)
{
    QTemporaryDir dir;
    int rewrites = 0;
    int keys = 0;
    for (auto _ : state) {
        // Each iteration opens a new store object on the same path, so every iteration after the
        // first starts from the file the previous one wrote.
        TZambIniFile ini(dir.filePath(QStringLiteral("bench.INI")));
        if (batched) {
            TIniUpdate update(ini);
            SaveDefinitions(ini, int(state.range(0)), keys);
            update.Commit();
        } else {
            SaveDefinitions(ini, int(state.range(0)), keys);
        }
        // Taken from this iteration's object, so the report shows the last iteration's count, not
        // a sum.
        rewrites = ini.RewriteCount();
    }
    state.counters["keys"] = keys;
    state.counters["rewrites"] = rewrites;
}

void BM_SaveDefinitionsKeyByKey(benchmark::State &state)
{
    Run(state, false);
}
void BM_SaveDefinitionsInOneUpdate(benchmark::State &state)
{
    Run(state, true);
}

void RunManySections(benchmark::State &state, bool erase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.INI"));
    QByteArray text;
    // The text is built once, untimed, and each section holds two keys.
    for (int i = 0; i < state.range(0); ++i)
        text +=
            "[IniId_" + QByteArray::number(i) + "]\nCount=1\nName=Envelope " + QByteArray::number(i) + "\n";
    for (auto _ : state) {
        // The file is rewritten with timing paused, so each timed iteration, erasing ones
        // included, opens the full file of range(0) sections.
        state.PauseTiming();
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            state.SkipWithError("cannot write the settings file");
        f.close();
        state.ResumeTiming();
        TZambIniFile ini(path);
        QStringList sections;
        ini.ReadSections(sections);
        if (erase) {
            TIniUpdate update(ini);
            for (const QString &s : std::as_const(sections))
                ini.EraseSection(s);
            update.Commit();
        } else {
            // 100 reads spread over the list by steps of 997. With 10,000 sections, i = 11 reads
            // entry 10,967 % 10,000 = 967.
            for (int i = 0; i < 100; ++i)
                benchmark::DoNotOptimize(ini.ReadString(sections.at(i * 997 % sections.size()),
                                                        QStringLiteral("Name"), QString()));
            ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("Started"), 1);
        }
    }
    state.counters["sections"] = double(state.range(0));
}

void BM_StartWithManySections(benchmark::State &state)
{
    RunManySections(state, false);
}
void BM_EraseManySections(benchmark::State &state)
{
    RunManySections(state, true);
}

} // namespace

// Both start-up cases run at 10,000 and 100,000 sections, with times in milliseconds.
BENCHMARK(BM_StartWithManySections)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraseManySections)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDefinitionsKeyByKey)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDefinitionsInOneUpdate)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
