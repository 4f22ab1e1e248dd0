/*
 * Exercises DefinitionStore against a settings file in a temporary directory, with a fake spooler
 * offering one printer, "Office Laser", as the default. Each test writes entries straight into the
 * store's section through store(), then loads, edits and saves through the store, and reads the
 * file back to see what was kept. Entries are told apart by their ReturnLeft value, since
 * descriptions may repeat. The list member is a reference into the store's own list, so it is
 * valid only while definitions holds the store it was taken from. StoreSignals gathers the store's
 * change signals into a space-separated string, and Take hands back what arrived since the
 * previous Take.
 */
#include "engine/DefinitionStore.h"

#include "foundation/QmIniFile.h"
#include "foundation/QmPrinter.h"
#include "foundation/Unique.h"
#include "support/FakeSpooler.h"
#include "support/ScriptedMessageService.h"
#include "support/StoreSignals.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class DefinitionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        StartUnique();
        IniFile = new TZambIniFile(dir.filePath(QStringLiteral("Plikora.INI")));
        auto spooler = std::make_unique<FakeSpooler>();
        spooler->AddPrinter(QStringLiteral("Office Laser"));
        spooler->SetDefault(QStringLiteral("Office Laser"));
        StartQmPrinter(std::move(spooler));
    }
    void TearDown() override
    {
        // The store goes first because destroying it saves the list (see
        // TheListIsStoredWhenTheStoreGoes), and that save still needs IniFile and the printer
        // service, which are stopped on the following lines.
        definitions.reset();
        StopQmPrinter();
        delete IniFile;
        IniFile = nullptr;
        StopUnique();
    }

    // Entries as a definition stores them, each with its own ReturnLeft to tell them apart.
    void store(const QStringList &descriptions, int storedDefault)
    {
        // Entries go out in the given order, not sorted; Default is written as given, so
        // store({"a", "b"}, 2) names the entry at the second position once the store has loaded
        // and sorted them. Each entry's printer is the spooler's only printer, so every entry
        // loads as usable.
        const QString s = DefinitionStore::Section;
        IniFile->WriteInteger(s, QStringLiteral("Count"), int(descriptions.size()));
        IniFile->WriteInteger(s, QStringLiteral("Default"), storedDefault);
        for (int n = 1; n <= descriptions.size(); ++n) {
            const QString name = QStringLiteral("Envelope%1").arg(n);
            IniFile->WriteString(s, name, descriptions.at(n - 1));
            IniFile->WriteString(s, name + QStringLiteral("_FullPrinterName"),
                                 QStringLiteral("Office Laser"));
            IniFile->WriteInteger(s, name + QStringLiteral("_ReturnLeft"), n);
        }
    }
    QString storedDefaultDescription() const
    {
        // Default is 1-based; when it names no stored key, for example 0, the "?" fallback comes
        // back, so a test comparing against a description fails visibly.
        const int n = IniFile->ReadInteger(DefinitionStore::Section, QStringLiteral("Default"), 0);
        return IniFile->ReadString(DefinitionStore::Section, QStringLiteral("Envelope%1").arg(n),
                                   QStringLiteral("?"));
    }

    // A definition on the printer the tests have.
    static std::unique_ptr<TEnvelopeData> onOfficeLaser()
    {
        // The printer name matches the fake spooler's printer; a name the spooler lacks makes the
        // store mark the entry unusable and show a message (see
        // AGonePrinterKeepsTheEntryCurrentButUnusable).
        auto data = std::make_unique<TEnvelopeData>();
        data->FullPrinterName = QStringLiteral("Office Laser");
        return data;
    }

    QTemporaryDir dir;
    ScriptedMessageService messages;
    // Built with the fixture, before SetUp has pointed IniFile at the file, so the tests load only
    // after SetUp has run.
    std::unique_ptr<DefinitionStore> definitions = std::make_unique<DefinitionStore>();
    // Taken from the store built on the line above; reset() in TearDown or a test leaves this
    // reference dangling.
    const TDescribedList<TEnvelopeData> &list = definitions->List();
};

TEST_F(DefinitionStoreTest, NoSectionGivesAnEmptyListAndTheFirstRun)
{
    EXPECT_TRUE(definitions->LoadEnvelopeList());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.DefaultIndex(), 0);
    EXPECT_EQ(definitions->CurrentIndex(), -1);
    EXPECT_FALSE(definitions->HasCurrentEnvelope());
}

// Sorting ignores case, so "#10 Business", "dl", "Monarch" is already in order and stored Default
// 3 lands on index 2, "Monarch". Saving numbers entries by position, so Monarch is written back as
// Envelope3 with Default 3, and its Name becomes "Envelope3".
TEST_F(DefinitionStoreTest, LoadSortsAndSaveRenumbersWithTheSameDefault)
{
    // Stored lists are sorted; the stored default is a position in that order.
    store({"#10 Business", "dl", "Monarch"}, 3);
    definitions->LoadEnvelopeList();
    ASSERT_EQ(list.Descriptions(), (QStringList{"#10 Business", "dl", "Monarch"}));
    EXPECT_EQ(list.Description(list.DefaultIndex()), "Monarch");
    EXPECT_EQ(list.Object(2)->ReturnLeft(), 3);
    definitions->SaveEnvelopeList();
    EXPECT_EQ(IniFile->ReadInteger(DefinitionStore::Section, "Default", 0), 3);
    EXPECT_EQ(storedDefaultDescription(), "Monarch");
    EXPECT_EQ(IniFile->ReadInteger(DefinitionStore::Section, "Envelope3_ReturnLeft", 0), 3);
    EXPECT_EQ(list.Object(2)->Name, "Envelope3");
}

TEST_F(DefinitionStoreTest, StoredDefaultOutsideTheListIsTheFirstEntry)
{
    // Each of 0, 4 and -1 lies outside 1..3, so load falls back to index 0, which after sorting is
    // "a", and the save writes "a" back as the default.
    for (int stored : {0, 4, -1}) {
        store({"b", "a", "c"}, stored);
        definitions->LoadEnvelopeList();
        EXPECT_EQ(list.DefaultIndex(), 0) << stored;
        definitions->SaveEnvelopeList();
        EXPECT_EQ(storedDefaultDescription(), "a") << stored;
    }
}

TEST_F(DefinitionStoreTest, DuplicatesKeepTheirOrderAndTheDefaultAcrossSaves)
{
    // With equal descriptions, only arrival order keeps the stored second entry (ReturnLeft 2) at
    // the default's place through a save and reload.
    store({"same", "same", "same"}, 2);
    definitions->LoadEnvelopeList();
    EXPECT_EQ(list.Object(list.DefaultIndex())->ReturnLeft(), 2);
    definitions->SaveEnvelopeList();
    definitions->LoadEnvelopeList();
    EXPECT_EQ(list.Object(list.DefaultIndex())->ReturnLeft(), 2);
    // A new duplicate, added after the others, does not move the default.
    definitions->Add("same", std::make_unique<TEnvelopeData>());
    definitions->SaveEnvelopeList();
    definitions->LoadEnvelopeList();
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Object(list.DefaultIndex())->ReturnLeft(), 2);
}

TEST_F(DefinitionStoreTest, AddAndDeleteAroundTheDefaultKeepTheStoredDefault)
{
    // Trace: m, x with default x at index 1; adding "a" gives a, m, x with the default moved to 2;
    // deleting index 0 gives m, x with the default still on x; deleting the default hands it to
    // the first entry, "m".
    store({"m", "x"}, 2);
    definitions->LoadEnvelopeList();
    definitions->Add("a", std::make_unique<TEnvelopeData>());
    definitions->SaveEnvelopeList();
    EXPECT_EQ(storedDefaultDescription(), "x");
    definitions->Delete(0);
    definitions->SaveEnvelopeList();
    EXPECT_EQ(storedDefaultDescription(), "x");
    definitions->Delete(list.DefaultIndex());
    definitions->SaveEnvelopeList();
    EXPECT_EQ(storedDefaultDescription(), "m");
}

TEST_F(DefinitionStoreTest, CurrentAndDefaultFollowEachChangeWithOneSignalEach)
{
    store({"m", "x"}, 2);
    // Load emits both signals and makes the stored default current: x at index 1.
    StoreSignals seen(*definitions);
    EXPECT_FALSE(definitions->LoadEnvelopeList());
    EXPECT_EQ(seen.Take(), "list current");
    EXPECT_EQ(definitions->CurrentIndex(), 1);
    EXPECT_EQ(definitions->CurrentEnvelope(), list.Object(1));

    // A new entry is not selected; current and default stay on "x".
    EXPECT_EQ(definitions->Add("a", onOfficeLaser()), 0);
    EXPECT_EQ(seen.Take(), "list");
    // Add returns the new entry's position, 0, and sends only "list"; current and default shift
    // from 1 to 2 so they still name "x".
    EXPECT_EQ(definitions->CurrentIndex(), 2);
    EXPECT_EQ(list.DefaultIndex(), 2);

    // Renamed across another entry, "x" stays current and the default.
    EXPECT_EQ(definitions->Rename(2, "b"), 1);
    EXPECT_EQ(seen.Take(), "list");
    EXPECT_EQ(definitions->CurrentIndex(), 1);
    EXPECT_EQ(list.DefaultIndex(), 1);

    // Setting the default it already has sends nothing; a real change is signalled as "list", not
    // as its own signal.
    definitions->SetDefaultIndex(1);
    EXPECT_EQ(seen.Take(), "");
    definitions->SetDefaultIndex(2);
    EXPECT_EQ(seen.Take(), "list");
    definitions->SelectEnvelope(0);
    EXPECT_EQ(seen.Take(), "current");
    EXPECT_EQ(definitions->CurrentEnvelope(), list.Object(0));

    // Deleting makes the first entry current; the default stays on "m".
    definitions->Delete(1);
    EXPECT_EQ(seen.Take(), "list current");
    EXPECT_EQ(list.Descriptions(), (QStringList{"a", "m"}));
    EXPECT_EQ(definitions->CurrentEnvelope(), list.Object(0));
    EXPECT_EQ(list.DefaultIndex(), 1);
    // Each delete sends both signals; after the last one the list is empty and current falls to
    // -1.
    definitions->Delete(0);
    definitions->Delete(0);
    EXPECT_EQ(seen.Take(), "list current list current");
    EXPECT_EQ(definitions->CurrentIndex(), -1);
    EXPECT_FALSE(definitions->HasCurrentEnvelope());
    // Every entry here is on the spooler's printer, so no message was shown.
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(DefinitionStoreTest, AGonePrinterKeepsTheEntryCurrentButUnusable)
{
    store({"old"}, 1);
    // Overwrites the printer name store() wrote, so the stored entry names a printer the fake
    // spooler lacks.
    IniFile->WriteString(DefinitionStore::Section, "Envelope1_FullPrinterName", "Vanished Printer");
    definitions->LoadEnvelopeList();
    EXPECT_EQ(definitions->CurrentIndex(), 0);
    EXPECT_FALSE(definitions->HasCurrentEnvelope());
    EXPECT_FALSE(list.Object(0)->PrinterAvailable);
    // The missing printer is reported once, through the message service.
    ASSERT_EQ(messages.shown.size(), 1);
}

TEST_F(DefinitionStoreTest, TheListIsStoredWhenTheStoreGoes)
{
    store({"a", "b"}, 1);
    definitions->LoadEnvelopeList();
    definitions->SetDefaultIndex(1);
    // Destroying the store saves it, so the default chosen on the line above reaches the file
    // without an explicit save.
    definitions.reset();
    EXPECT_EQ(storedDefaultDescription(), "b");
}

TEST_F(DefinitionStoreTest, TwoWindowsOnOneSettingsFileKeepWhatTheOtherStored)
{
    store({"a", "b"}, 2);
    // Each window reads the file through its own store, as two runs of the program do.
    TZambIniFile *mine = IniFile;
    // A second file object on the same path stands for a second run of the program with its own
    // copy of the settings.
    TZambIniFile theirs(mine->FileName());
    // The store reads the global IniFile when it is called, so each call made through this lambda
    // goes to the given file object, and the next line restores the fixture's own.
    const auto as = [&](TZambIniFile &ini, const auto &work) {
        IniFile = &ini;
        work();
        IniFile = mine;
    };
    // Reads descriptions in stored order through this side's file object, up to the stored Count.
    const auto stored = [&] {
        QStringList descriptions;
        const int count = mine->ReadInteger(DefinitionStore::Section, "Count", 0);
        for (int n = 1; n <= count; ++n)
            descriptions << mine->ReadString(DefinitionStore::Section, QStringLiteral("Envelope%1").arg(n),
                                             "");
        return descriptions;
    };
    std::unique_ptr<DefinitionStore> other;
    as(theirs, [&] {
        other = std::make_unique<DefinitionStore>();
        other->LoadEnvelopeList();
    });
    definitions->LoadEnvelopeList();
    // Makes "a" current, so the later deletion of "a" on the other side shows up here as a change
    // of current.
    definitions->SelectEnvelope(0);
    StoreSignals seen(*definitions);
    // Added there with its printer setup, then here: neither is lost, nor the setup's number.
    as(theirs, [&] {
        auto c = onOfficeLaser();
        c->IniId = 77;
        other->Add("c", std::move(c));
        other->SaveEnvelopeList();
    });
    definitions->Add("d", onOfficeLaser());
    EXPECT_EQ(seen.Take(), "list");
    // Saving merges what the other side stored: c arrives here with its IniId, d goes out, and
    // only one "list" signal follows. The default stays "b", position 2 in both lists.
    definitions->SaveEnvelopeList();
    EXPECT_EQ(stored(), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(list.Descriptions(), stored());
    EXPECT_EQ(seen.Take(), "list");
    EXPECT_EQ(list.Object(2)->IniId, 77);
    EXPECT_EQ(storedDefaultDescription(), "b");
    // Deleted and renamed there: gone here too, unless changed here.
    as(theirs, [&] {
        other->Delete(0);
        other->Rename(1, "c2");
        other->SaveEnvelopeList();
    });
    EXPECT_EQ(stored(), QStringList({"b", "c2", "d"}));
    // "a" was current here and is gone from the file, so the save moves current to index 0, now
    // "b", and signals both changes.
    definitions->SaveEnvelopeList();
    EXPECT_EQ(stored(), QStringList({"b", "c2", "d"}));
    EXPECT_EQ(list.Descriptions(), stored());
    EXPECT_EQ(definitions->CurrentIndex(), 0);
    EXPECT_EQ(seen.Take(), "list current");
    // Nothing changed there: a save here takes nothing in.
    definitions->SaveEnvelopeList();
    EXPECT_EQ(seen.Take(), "");
    // The other store is destroyed through its own file object; its closing save leaves the file
    // as it was.
    as(theirs, [&] { other.reset(); });
    EXPECT_EQ(stored(), QStringList({"b", "c2", "d"}));
    // The same with another process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child process opens the file anew; its store loads the three stored entries and adds
        // "e", so a count of 4 proves that it read the file.
        IniFile = new TZambIniFile(mine->FileName());
        DefinitionStore another;
        another.LoadEnvelopeList();
        another.Add("e", onOfficeLaser());
        another.SaveEnvelopeList();
        ::_exit(another.List().Count() == 4 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    // The entry saved by the child process reaches this store's list at its next save.
    definitions->SaveEnvelopeList();
    EXPECT_EQ(stored(), QStringList({"b", "c2", "d", "e"}));
}

TEST_F(DefinitionStoreTest, ADamagedCountBringsOnlyTheEntriesThatAreThere)
{
    // Counts that are huge, negative, not decimal, one short, or not a number at all: load still
    // brings exactly the two entries stored, and the save writes the true count back.
    for (const char *count : {"2000000000", "-1", "$FFFFFFFF", "99999999999", "1", "two"}) {
        SCOPED_TRACE(count);
        store({"one", "two"}, 2);
        IniFile->WriteString(DefinitionStore::Section, QStringLiteral("Count"), QString::fromLatin1(count));
        definitions->LoadEnvelopeList();
        EXPECT_EQ(list.Descriptions(), (QStringList{"one", "two"}));
        EXPECT_EQ(list.Description(list.DefaultIndex()), "two");
        definitions->SaveEnvelopeList();
        EXPECT_EQ(IniFile->ReadInteger(DefinitionStore::Section, "Count", 0), 2);
        EXPECT_EQ(storedDefaultDescription(), "two");
    }
}

TEST_F(DefinitionStoreTest, OlderPerKeySetupsMoveToTheirOwnSectionOnLoad)
{
    // store() writes each entry's settings as per-key fields (printer name and ReturnLeft under
    // Envelope1_ keys); after load the entry has a nonzero IniId and a section named after that
    // number.
    store({"old"}, 1);
    definitions->LoadEnvelopeList();
    ASSERT_EQ(list.Count(), 1);
    const int id = list.Object(0)->IniId;
    EXPECT_NE(id, 0);
    EXPECT_TRUE(IniFile->SectionExists(QStringLiteral("IniId_%1").arg(id)));
}

} // namespace
