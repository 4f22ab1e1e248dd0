#include "engine/DescribedList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Tag
{
    int id = 0;
};

class DescribedListTest : public ::testing::Test
{
protected:
    int add(const char *description, int id)
    {
        return list.Add(QString::fromLatin1(description), std::make_unique<Tag>(Tag{id}));
    }
    QString defaultName() const { return list.Description(list.DefaultIndex()); }

    TDescribedList<Tag> list;
};

TEST_F(DescribedListTest, SortsWithoutCaseAndKeepsEqualDescriptionsInArrivalOrder)
{
    add("beta", 1);
    add("Alpha", 2);
    add("gamma", 3);
    add("BETA", 4);
    add("beta", 5);
    EXPECT_EQ(list.Descriptions(), (QStringList{"Alpha", "beta", "BETA", "beta", "gamma"}));
    EXPECT_EQ(list.Object(1)->id, 1);
    EXPECT_EQ(list.Object(2)->id, 4);
    EXPECT_EQ(list.Object(3)->id, 5);
}

TEST_F(DescribedListTest, TheFirstEntryOfAnEmptyListIsTheDefault)
{
    EXPECT_EQ(add("only", 1), 0);
    EXPECT_EQ(list.DefaultIndex(), 0);
    // Emptied and filled again: still the new entry, not one past it.
    list.Remove(0);
    EXPECT_TRUE(list.IsEmpty());
    add("again", 2);
    EXPECT_EQ(list.DefaultIndex(), 0);
}

TEST_F(DescribedListTest, AddKeepsTheDefaultOnTheSameEntry)
{
    add("m", 1);
    add("x", 2);
    list.SetDefaultIndex(1); // "x"
    add("a", 3);             // before the default
    EXPECT_EQ(defaultName(), "x");
    add("z", 4); // after it
    EXPECT_EQ(defaultName(), "x");
    add("x", 5); // equal: goes after it
    EXPECT_EQ(list.Object(list.DefaultIndex())->id, 2);
}

TEST_F(DescribedListTest, RenameKeepsTheObjectAndTheDefault)
{
    add("a", 1);
    add("c", 2);
    add("e", 3);
    list.SetDefaultIndex(1); // "c"
    Tag *renamed = list.Object(1);
    // The default itself moves to the end.
    EXPECT_EQ(list.Rename(1, "z"), 2);
    EXPECT_EQ(list.Object(2), renamed);
    EXPECT_EQ(list.DefaultIndex(), 2);
    // Another entry moves across the default in both directions.
    EXPECT_EQ(list.Rename(0, "y"), 1); // a -> y: e, y, z
    EXPECT_EQ(list.Object(list.DefaultIndex())->id, 2);
    EXPECT_EQ(list.Rename(1, "0"), 0); // y -> 0: 0, e, z
    EXPECT_EQ(list.Object(list.DefaultIndex())->id, 2);
    // Renaming to the same description leaves everything in place.
    EXPECT_EQ(list.Rename(2, "z"), 2);
    EXPECT_EQ(list.DefaultIndex(), 2);
}

TEST_F(DescribedListTest, RemoveAroundTheDefault)
{
    for (int i = 0; i < 4; ++i)
        add(QByteArray(1, char('a' + i)).constData(), i);
    list.SetDefaultIndex(2); // "c"
    std::unique_ptr<Tag> gone = list.Remove(3);
    EXPECT_EQ(gone->id, 3);
    EXPECT_EQ(defaultName(), "c");
    list.Remove(0);
    EXPECT_EQ(defaultName(), "c");
    // The default itself: the first entry takes over.
    list.Remove(list.DefaultIndex());
    EXPECT_EQ(list.DefaultIndex(), 0);
    EXPECT_EQ(defaultName(), "b");
}

TEST_F(DescribedListTest, StoredChangesAreTakenInByIdentity)
{
    QTemporaryDir dir;
    TZambIniFile ini(dir.filePath(QStringLiteral("t.ini")));
    const TListKeys keys{QStringLiteral("L"), QStringLiteral("Name"), QStringLiteral("Item")};
    const auto storeList = [&](const QList<std::pair<QString, int>> &entries) {
        ini.EraseSection(keys.Section);
        for (int n = 1; n <= entries.size(); ++n) {
            ini.WriteString(keys.Section, keys.Prefix + QString::number(n), entries.at(n - 1).first);
            ini.WriteInteger(keys.Section, keys.ContentPrefix + QString::number(n) + "_Id",
                             entries.at(n - 1).second);
        }
    };
    const auto identity = [](const QString &description, const Tag &tag) {
        return description + QLatin1Char('/') + QString::number(tag.id);
    };
    const auto load = [&](int n) {
        return std::pair(ini.ReadString(keys.Section, keys.Prefix + QString::number(n), QString()),
                         std::make_unique<Tag>(Tag{ini.ReadInteger(
                             keys.Section, keys.ContentPrefix + QString::number(n) + "_Id", 0)}));
    };
    const auto names = [&] {
        QStringList result;
        for (int i = 0; i < list.Count(); ++i)
            result << identity(list.Description(i), *list.Object(i));
        return result;
    };
    // Two equal entries; this side changed one of them, and stored that change itself.
    add("a", 0);
    add("a", 0);
    storeList({{"a", 0}, {"a", 0}});
    TListBaseline baseline = TakeListBaseline(ini, keys, list, identity);
    list.Object(0)->id = 7;
    storeList({{"a", 7}, {"a", 0}});
    std::vector<std::unique_ptr<Tag>> dropped;
    EXPECT_FALSE(TakeInStoredChanges(ini, list, baseline, keys, load, identity, dropped));
    EXPECT_EQ(names(), QStringList({"a/7", "a/0"}));
    // The other side added "b", deleted one "a" and renamed the other; this side changed nothing.
    baseline = TakeListBaseline(ini, keys, list, identity);
    storeList({{"b", 1}, {"c", 7}});
    EXPECT_TRUE(TakeInStoredChanges(ini, list, baseline, keys, load, identity, dropped));
    EXPECT_EQ(names(), QStringList({"b/1", "c/7"}));
    EXPECT_EQ(dropped.size(), 2u);
}

} // namespace
