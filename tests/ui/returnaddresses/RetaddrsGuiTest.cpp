/*
 * Tests the return-address list through its manager window: the first-run sample, adding, renaming
 * and deleting around the default entry, a description the INI file cannot hold, the emptied list,
 * and rich text kept across switches and restarts. Each test uses a fresh temporary INI file.
 * open() builds the store, a FollowingCombos host that follows it as the main window's combo does,
 * and the manager, and then loads the list. answer() only schedules what happens when the name
 * dialog appears, so it must come before the button that opens it. Counts and defaults in the INI
 * file are one-based, while list indices are zero-based.
 */
#include "ui/returnaddresses/Newretad.h"
#include "ui/returnaddresses/Retaddrs.h"

#include "engine/RetAddr.h"
#include "foundation/QmIniFile.h"
#include "foundation/QmRichEdit.h"
#include "platform/RichEdit.h"
#include "support/ScriptedMessageService.h"
#include "ui/ManagerTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// Whether every paragraph with text takes room on the screen.
bool ShowsEveryParagraph(const RichEdit &edit)
{
    // Walks every block; a block with text but a layout height of zero or less was not laid out,
    // and an empty document counts as showing everything.
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
        if (!b.text().isEmpty() && edit.document()->documentLayout()->blockBoundingRect(b).height() <= 0)
            return false;
    return true;
}

class RetaddrsGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ManagerTestApp();
        ASSERT_TRUE(dir.isValid());
        // The shared IniFile points into the temporary folder before open() reads it.
        IniFile = new TZambIniFile(dir.filePath(QStringLiteral("Plikora.INI")));
        open();
    }
    void TearDown() override
    {
        // The manager goes before the store it refers to; the name dialog, created on demand, is
        // freed on its own.
        delete manager;
        addresses.reset();
        FreeNewReturnAddressDialog();
        delete IniFile;
        IniFile = nullptr;
    }

    void answer(const QString &text, bool ok)
    {
        // Once the modal dialog shows, this records its title and prefilled text, replaces the
        // text, then presses OK or Cancel.
        WhenModalShows([this, text, ok] {
            TDlgNewReturnAddress *dialog = GetNewReturnAddressDialog();
            seenTitle = dialog->windowTitle();
            seenText = dialog->EditReturnAddress()->text();
            dialog->EditReturnAddress()->setText(text);
            ok ? dialog->accept() : dialog->reject();
        });
    }
    // The store and its manager over the stored list, as the program starts them.
    void open()
    {
        addresses = std::make_unique<ReturnAddressStore>();
        host = std::make_unique<FollowingCombos>();
        // The host follows the store before the list loads, so its combo and applied counter see
        // the load.
        host->Follow(*addresses);
        manager = new TDlgReturnAddresses(*addresses);
        addresses->LoadReturnAddressList();
    }
    void select(int row)
    {
        // Both the list row and the store's selection are set, so window and store agree on the
        // current entry.
        manager->ListAddresses()->setCurrentRow(row);
        addresses->SelectReturnAddress(row);
    }
    // Description of the entry the list marks as default.
    QString defaultName() const { return addresses->List().Description(addresses->List().DefaultIndex()); }

    QTemporaryDir dir;
    ScriptedMessageService messages;
    std::unique_ptr<ReturnAddressStore> addresses;
    std::unique_ptr<FollowingCombos> host;
    TDlgReturnAddresses *manager = nullptr;
    QString seenTitle;
    QString seenText;
};

TEST_F(RetaddrsGuiTest, AFreshStartShowsTheSampleInTheMainWindow)
{
    ASSERT_NE(addresses->CurrentReturnAddress(), nullptr);
    EXPECT_EQ(addresses->CurrentReturnAddress(), addresses->List().Object(0));
    EXPECT_EQ(host->returnCombo.count(), 1);
    EXPECT_EQ(host->returnCombo.currentIndex(), 0);
    // The host has had at least one entry applied once loading ends.
    EXPECT_GE(host->applied, 1);
    EXPECT_EQ(manager->GroupBoxDetails()->title(), "Return address for \"Home\"");
    EXPECT_TRUE(manager->ListAddresses()->item(0)->font().bold());
    EXPECT_TRUE(manager->RichEditAddress()->Text().contains("123 Main St."));
    // What is shown is the stored address, not an edit of it.
    manager->UpdateToolbar();
    // Undo is disabled right after loading, so showing the entry recorded no edit.
    EXPECT_FALSE(manager->ActionEditUndo->isEnabled());
}

TEST_F(RetaddrsGuiTest, AddRenameDeleteAroundTheDefault)
{
    // "Home", the default
    answer("Alpha", true);
    manager->AddBtnClick();
    EXPECT_EQ(seenTitle, "Add Return Address");
    EXPECT_EQ(seenText, "");
    // Entries are in description order, so "Alpha" goes before "Home" at index 0, and the new
    // entry is current.
    EXPECT_EQ(addresses->List().Descriptions(), (QStringList{"Alpha", "Home"}));
    EXPECT_EQ(defaultName(), "Home");
    EXPECT_EQ(addresses->CurrentReturnAddress(), addresses->List().Object(0));
    // Home, at list index 1, is stored as Default 2 because the file counts from one.
    EXPECT_EQ(IniFile->ReadInteger(ReturnAddressStore::Section, "Count", 0), 2);
    EXPECT_EQ(IniFile->ReadInteger(ReturnAddressStore::Section, "Default", 0), 2);
    EXPECT_EQ(host->returnCombo.count(), 2);

    // Renaming the default keeps the same object and keeps it the default.
    select(1);
    TReturnAddress *home = addresses->CurrentReturnAddress();
    answer("Aardvark", true);
    manager->RenameBtnClick();
    EXPECT_EQ(seenTitle, "Rename Return Address");
    EXPECT_EQ(seenText, "Home");
    EXPECT_EQ(addresses->List().Descriptions(), (QStringList{"Aardvark", "Alpha"}));
    // The rename re-sorts "Aardvark" to index 0, but it is the same object, still current and
    // still the default.
    EXPECT_EQ(addresses->List().Object(0), home);
    EXPECT_EQ(addresses->CurrentReturnAddress(), home);
    EXPECT_EQ(defaultName(), "Aardvark");
    EXPECT_EQ(IniFile->ReadInteger(ReturnAddressStore::Section, "Default", 0), 1);

    // Cancel changes nothing; an empty description and a duplicate are taken as typed.
    answer("ignored", false);
    manager->RenameBtnClick();
    EXPECT_EQ(addresses->List().Descriptions(), (QStringList{"Aardvark", "Alpha"}));
    answer("", true);
    manager->AddBtnClick();
    answer("Alpha", true);
    manager->AddBtnClick();
    // The empty description sorts first, and the second "Alpha" sits beside the first.
    EXPECT_EQ(addresses->List().Descriptions(), (QStringList{"", "Aardvark", "Alpha", "Alpha"}));
    EXPECT_EQ(defaultName(), "Aardvark");

    // Delete asks first; deleting the default makes the first entry the default.
    select(1);
    // Row 1 is "Aardvark", the default; the first answer is No, so nothing is deleted.
    messages.answers = {mrNo};
    manager->DeleteBtnClick();
    EXPECT_EQ(addresses->List().Count(), 4);
    EXPECT_EQ(messages.shown.last().message, "Do you want to delete address \"Aardvark\"");
    EXPECT_EQ(messages.shown.last().helpContext, 20073);
    messages.answers = {mrYes};
    manager->DeleteBtnClick();
    // With the default gone, index 0 becomes the default, and the INI count and host combo drop to
    // three.
    EXPECT_EQ(addresses->List().DefaultIndex(), 0);
    EXPECT_EQ(addresses->CurrentReturnAddress(), addresses->List().Object(0));
    EXPECT_EQ(host->returnCombo.count(), 3);
    EXPECT_EQ(IniFile->ReadInteger(ReturnAddressStore::Section, "Count", 0), 3);
}

TEST_F(RetaddrsGuiTest, ADescriptionTheFileCannotHoldKeepsEveryAddress)
{
    // "Home"
    answer(QStringLiteral("Bad") + QChar(0) + QStringLiteral("name\nhere"), true);
    // The description holds a NUL and a newline; the file stores each as a space, and both entries
    // survive.
    manager->AddBtnClick();
    ASSERT_EQ(addresses->List().Count(), 2);
    EXPECT_EQ(IniFile->ReadInteger(ReturnAddressStore::Section, "Count", 0), 2);
    QStringList descriptions;
    // "?" would show a missing key; the odd name sorts before "Home", so it is Description1.
    for (const QString key : {"Description1", "Description2"})
        descriptions << IniFile->ReadString(ReturnAddressStore::Section, key, "?");
    EXPECT_EQ(descriptions, (QStringList{"Bad name here", "Home"}));
    // The same list is reused to read the Home entry's address lines.
    IniFile->ReadStrings(ReturnAddressStore::Section, "Address2", descriptions);
    EXPECT_TRUE(descriptions.join("\n").contains("123 Main St."));
}

TEST_F(RetaddrsGuiTest, TheLastDeleteLeavesNothingCurrentAndTextEditsAreIgnored)
{
    // The only entry, the sample, is deleted, leaving the list empty.
    messages.answers = {mrYes};
    manager->DeleteBtnClick();
    EXPECT_EQ(addresses->CurrentReturnAddress(), nullptr);
    EXPECT_FALSE(manager->RenameBtn()->isEnabled());
    EXPECT_FALSE(manager->DeleteBtn()->isEnabled());
    EXPECT_FALSE(manager->DefaultBtn()->isEnabled());
    EXPECT_FALSE(manager->RichEditAddress()->isEnabled());
    EXPECT_EQ(host->returnCombo.count(), 0);
    manager->RichEditAddress()->SetText("typed into nothing"); // must not crash or land anywhere

    // Adding to the emptied list makes the new entry the default.
    answer("Office", true);
    manager->AddBtnClick();
    // With no other entry, the new one becomes the default, stored as 1 in the one-based file.
    EXPECT_EQ(addresses->List().DefaultIndex(), 0);
    EXPECT_TRUE(manager->ListAddresses()->item(0)->font().bold());
    EXPECT_EQ(IniFile->ReadInteger(ReturnAddressStore::Section, "Default", 0), 1);
}

TEST_F(RetaddrsGuiTest, RichTextIsKeptAndShownAcrossSwitchesClosesAndRestarts)
{
    manager->show();
    answer("Work", true);
    manager->AddBtnClick();
    // "Work" sorts after "Home", at index 1.
    ASSERT_EQ(addresses->CurrentReturnAddress(), addresses->List().Object(1));
    RichEdit *editor = manager->RichEditAddress();
    editor->SetText("Morvane Software");
    editor->SelectAllText();
    editor->SetSelStyle(RichStyle::Bold, true);
    QStringList expected;
    // expected is the editor's rich text as stored lines; the entry must match it at once, before
    // any switch or close.
    RichEditToStrings(expected, *editor);
    EXPECT_EQ(addresses->CurrentReturnAddress()->Lines(), expected);
    QCoreApplication::processEvents();
    // Switching away and back refills the editor from the stored lines, and each paragraph must be
    // laid out again.
    select(0);
    select(1);
    EXPECT_EQ(editor->Text(), "Morvane Software");
    EXPECT_TRUE(ShowsEveryParagraph(*editor));

    // Closing the window stores the text before the program ends.
    select(0);
    // Home becomes the default, and Work stays at Address2 in the file.
    manager->DefaultBtnClick();
    manager->accept();
    QStringList stored;
    IniFile->ReadStrings(ReturnAddressStore::Section, "Address2", stored);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(IniFile->ReadInteger(ReturnAddressStore::Section, "Default", 0), 1);

    // A restart reads the file again and shows the bold text.
    delete manager;
    manager = nullptr;
    addresses.reset();
    // A new IniFile over the same path rereads the file, so the checks below see only what was
    // written.
    delete IniFile;
    IniFile = new TZambIniFile(dir.filePath(QStringLiteral("Plikora.INI")));
    open();
    manager->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(addresses->List().Descriptions(), (QStringList{"Home", "Work"}));
    EXPECT_EQ(addresses->List().DefaultIndex(), 0);
    select(1);
    editor = manager->RichEditAddress();
    EXPECT_EQ(editor->Text(), "Morvane Software");
    EXPECT_TRUE(ShowsEveryParagraph(*editor));
    editor->SelectAllText();
    EXPECT_TRUE(editor->SelAttributes().HasStyle(RichStyle::Bold));
}

} // namespace
