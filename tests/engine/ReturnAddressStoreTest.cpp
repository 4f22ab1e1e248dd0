/*
 * Tests for ReturnAddressStore, which keeps a sorted list of described return addresses in one INI
 * section through the global IniFile. The fixture points IniFile at a fresh file in a temporary
 * directory for each test. A store loads a sample "Home" entry while the section is empty, saves
 * Count, a one-based Default, and a DescriptionN and AddressN_i key per entry, and merges entries
 * saved by another store. StoreSignals records which signals fire, naming each one as "list" or
 * "current".
 */
#include "engine/ReturnAddressStore.h"

#include "engine/RetAddr.h"
#include "foundation/QmIniFile.h"
#include "support/StoreSignals.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ReturnAddressStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        IniFile = new TZambIniFile(dir.filePath(QStringLiteral("Plikora.INI")));
    }
    void TearDown() override
    {
        // The store saves when destroyed, so it must go while IniFile still exists.
        addresses.reset();
        delete IniFile;
        IniFile = nullptr;
    }

    QTemporaryDir dir;
    // Declared before list, so the store exists when list is bound to it.
    std::unique_ptr<ReturnAddressStore> addresses = std::make_unique<ReturnAddressStore>();
    const TDescribedList<TReturnAddress> &list = addresses->List();
};

TEST_F(ReturnAddressStoreTest, AnEmptySectionGivesTheSampleHomeUntilSavedAndASaveKeepsAnotherWindowsAddress)
{
    // Returns true here, where the sample was supplied for an empty section; after a save, the
    // same load returns false.
    EXPECT_TRUE(addresses->LoadReturnAddressList());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Description(0), "Home");
    EXPECT_EQ(list.DefaultIndex(), 0);
    EXPECT_EQ(addresses->CurrentReturnAddress(), list.Object(0));
    EXPECT_EQ(list.Object(0)->Lines(), (QStringList{"Your Name", "123 Main St.", "Somewhere, XX 98765"}));
    // The sample is not written until a save.
    EXPECT_FALSE(IniFile->SectionExists(ReturnAddressStore::Section));
    addresses->SaveReturnAddressList();
    ReturnAddressStore again;
    EXPECT_FALSE(again.LoadReturnAddressList());
    EXPECT_EQ(again.List().Descriptions(), QStringList{"Home"});
    // Default is written one-based: the entry at index 0 is stored as 1.
    EXPECT_EQ(IniFile->ReadInteger(ReturnAddressStore::Section, "Default", 0), 1);
    // Another window adds an address; this one, saving an edit, keeps it.
    auto work = std::make_unique<TReturnAddress>();
    work->Lines() = QStringList{"Office"};
    again.Add("Work", std::move(work));
    again.SaveReturnAddressList();
    list.Object(0)->Lines()[0] = "My Name";
    // This store never loaded "Work", yet its save keeps that entry, and its own list picks it up.
    addresses->SaveReturnAddressList();
    EXPECT_EQ(list.Descriptions(), QStringList({"Home", "Work"}));
    ReturnAddressStore third;
    third.LoadReturnAddressList();
    EXPECT_EQ(third.List().Descriptions(), QStringList({"Home", "Work"}));
    EXPECT_EQ(third.List().Object(0)->Lines().at(0), "My Name");
}

TEST_F(ReturnAddressStoreTest, RichTextLinesSurviveTheFile)
{
    // Backslashes, braces, quotes, semicolons, commas and padding must survive the INI round trip
    // unchanged.
    const QStringList lines{R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}})",
                            R"(\pard\plain\f0\fs20 O'Brien, "Pat"; Ltd.\par)",
                            R"(C:\path\{braces\}, a;b\par)",
                            "  padded  ",
                            R"("quoted")",
                            "}"};
    auto address = std::make_unique<TReturnAddress>();
    address->Lines() = lines;
    addresses->Add("Work, \"main\"; office", std::move(address));
    addresses->Add("Home", std::make_unique<TReturnAddress>());
    // "Home" sorts before "Work, ...", so index 1 is the Work entry.
    addresses->SetDefaultIndex(1);
    addresses->SaveReturnAddressList();

    ReturnAddressStore loaded;
    loaded.LoadReturnAddressList();
    ASSERT_EQ(loaded.List().Count(), 2);
    EXPECT_EQ(loaded.List().Description(1), "Work, \"main\"; office");
    EXPECT_EQ(loaded.List().DefaultIndex(), 1);
    // On load, the current entry follows the stored default.
    EXPECT_EQ(loaded.CurrentIndex(), 1);
    EXPECT_EQ(loaded.List().Object(1)->Lines(), lines);
}

TEST_F(ReturnAddressStoreTest, StoredDefaultOutsideTheListIsTheFirstEntry)
{
    addresses->Add("b", std::make_unique<TReturnAddress>());
    addresses->Add("a", std::make_unique<TReturnAddress>());
    addresses->SaveReturnAddressList();
    // With two entries, 0 is below the one-based range and 3 and 99 are past it, so each one falls
    // back to the first entry; the list is sorted, so that is "a".
    for (int stored : {0, 3, 99}) {
        IniFile->WriteInteger(ReturnAddressStore::Section, "Default", stored);
        ReturnAddressStore loaded;
        loaded.LoadReturnAddressList();
        EXPECT_EQ(loaded.List().DefaultIndex(), 0) << stored;
        EXPECT_EQ(loaded.List().Description(0), "a");
    }
}

TEST_F(ReturnAddressStoreTest, ADamagedCountBringsOnlyTheEntriesThatAreThere)
{
    // Entry 3 is gone and "Count" is far too high: neither brings in an empty entry.
    const QString s = ReturnAddressStore::Section;
    // A Default of 3 names the missing entry and falls back to "entry 1". A Default of 4 names
    // "entry 4", which loads at index 2.
    for (const auto &[stored, expected] : {std::pair{3, "entry 1"}, {4, "entry 4"}}) {
        SCOPED_TRACE(stored);
        IniFile->EraseSection(s);
        IniFile->WriteInteger(s, "Count", 40);
        IniFile->WriteInteger(s, "Default", stored);
        for (int n : {1, 2, 4}) {
            IniFile->WriteString(s, QStringLiteral("Description%1").arg(n),
                                 QStringLiteral("entry %1").arg(n));
            IniFile->WriteStrings(s, QStringLiteral("Address%1").arg(n), {QStringLiteral("line %1").arg(n)});
        }
        {
            ReturnAddressStore loaded; // saves the list when it goes
            loaded.LoadReturnAddressList();
            EXPECT_EQ(loaded.List().Descriptions(), (QStringList{"entry 1", "entry 2", "entry 4"}));
            EXPECT_EQ(loaded.List().Description(loaded.List().DefaultIndex()), expected);
            EXPECT_EQ(loaded.CurrentReturnAddress()->Lines(),
                      QStringList{QStringLiteral("line ") + QString(expected).right(1)});
        }
        // The save on destruction renumbers the entries: "entry 4" moves to slot 3, and keys past
        // the new count are erased.
        EXPECT_EQ(IniFile->ReadInteger(s, "Count", 0), 3);
        EXPECT_EQ(IniFile->ReadString(s, "Description3", QString()), "entry 4");
        EXPECT_EQ(IniFile->ReadString(s, "Address3_0", QString()), "line 4");
        EXPECT_FALSE(IniFile->ValueExists(s, "Description4"));
        const int n = IniFile->ReadInteger(s, "Default", 0);
        EXPECT_EQ(IniFile->ReadString(s, QStringLiteral("Description%1").arg(n), QString()), expected);
    }
}

TEST_F(ReturnAddressStoreTest, CurrentAndDefaultFollowEachChangeWithOneSignalEach)
{
    StoreSignals seen(*addresses);
    addresses->LoadReturnAddressList();
    EXPECT_EQ(seen.Take(), "list current");

    // A new entry is not selected; current and default stay on "Home".
    EXPECT_EQ(addresses->Add("Alpha", std::make_unique<TReturnAddress>()), 0);
    EXPECT_EQ(seen.Take(), "list");
    EXPECT_EQ(addresses->CurrentIndex(), 1);
    EXPECT_EQ(list.DefaultIndex(), 1);
    addresses->SelectReturnAddress(0);
    EXPECT_EQ(seen.Take(), "current");
    EXPECT_EQ(addresses->CurrentReturnAddress(), list.Object(0));

    // Renaming moves the entry and keeps it current.
    EXPECT_EQ(addresses->Rename(0, "Zulu"), 1);
    EXPECT_EQ(seen.Take(), "list");
    EXPECT_EQ(addresses->CurrentIndex(), 1);
    EXPECT_EQ(list.DefaultIndex(), 0);

    // Deleting the default makes the first entry current and the default.
    addresses->Delete(0);
    EXPECT_EQ(seen.Take(), "list current");
    EXPECT_EQ(list.Descriptions(), QStringList{"Zulu"});
    EXPECT_EQ(addresses->CurrentIndex(), 0);
    EXPECT_EQ(list.DefaultIndex(), 0);
    addresses->Delete(0);
    EXPECT_EQ(seen.Take(), "list current");
    // Deleting the last entry leaves no current address and an index of -1.
    EXPECT_EQ(addresses->CurrentReturnAddress(), nullptr);
    EXPECT_EQ(addresses->CurrentIndex(), -1);
}

} // namespace
