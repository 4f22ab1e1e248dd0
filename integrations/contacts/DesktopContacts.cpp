/*
 * Presents the desktop's contact stores as one application whose namespace searches them in the
 * order OpenDesktopStores built them, Evolution before vCard. Connect opens the stores once,
 * either on the calling thread or, when a waiter is set, on a worker thread while the waiter shows
 * the wait. The stores sit behind a shared pointer, so each namespace handed out keeps them alive
 * even after Disconnect drops the application's reference. GetNamespace needs a completed Connect
 * first.
 */
#include "integrations/contacts/DesktopContacts.h"

#include "integrations/contacts/EdsContacts.h"
#include "integrations/contacts/VCardFolders.h"

#include <atomic>

const QString kAddressBookSource = QStringLiteral("the address book");

namespace {

class DesktopNameSpace : public TOutlookNameSpace
{
public:
    explicit DesktopNameSpace(std::shared_ptr<TDesktopContacts::TStores> Stores) : m_stores(std::move(Stores))
    {}

    TOutlookFolderPtr GetDefaultFolder(int FolderType) override
    {
        // The choice is cached on the first call. Example: if A's default is empty and B's holds 3
        // contacts, B is offered. If no default holds contacts, A's empty one stays.
        if (FolderType == olFolderContacts && !m_default) {
            // A store's default book may be empty (a fresh desktop's): the first one
            // that holds contacts is offered, else the first default there is.
            for (const auto &store : *m_stores) {
                TOutlookFolderPtr folder = store->DefaultContactFolder();
                if (!folder)
                    continue;
                if (!m_default)
                    m_default = folder;
                if (HoldsContacts(*folder)) {
                    m_default = folder;
                    break;
                }
            }
        }
        if (FolderType == olFolderContacts && m_default)
            return m_default;
        throw EOleException(
            kAddressBookSource,
            QStringLiteral("There is no contact folder: no Evolution address book, and no .vcf "
                           "file in %1 or a folder below it.")
                .arg(TVCardStore::DefaultRoot()));
    }
    TOutlookFolderPtr GetFolderFromID(const QString &EntryID, const QString &StoreID) override
    {
        // The first store whose Owns accepts the StoreID answers, and the stores are asked in
        // their opening order.
        for (const auto &store : *m_stores) {
            if (store->Owns(StoreID))
                return store->FolderFromID(EntryID, StoreID);
        }
        throw EOleException(kAddressBookSource,
                            QStringLiteral("The address book \"%1\" is not there.").arg(StoreID));
    }
    int FolderCount() override
    {
        Read();
        return int(m_top.size());
    }
    TOutlookFolderPtr Folder(int Index) override
    {
        Read();
        // Index is 1-based: with two top folders, 1 and 2 are valid, and 2 returns m_top[1].
        if (Index < 1 || Index > int(m_top.size()))
            throw EOleException(kAddressBookSource,
                                QStringLiteral("There is no address book %1.").arg(Index));
        return m_top[Index - 1];
    }

private:
    void Read()
    {
        if (m_read)
            return;
        // Top folders are read once per namespace. Folders that appear later show only in a
        // namespace made afterwards.
        m_read = true;
        for (const auto &store : *m_stores)
            m_top += store->TopFolders();
    }

    static bool HoldsContacts(TOutlookFolder &Folder)
    {
        try {
            // Any failure to count the items counts as no contacts, so an unreadable book is
            // passed over instead of failing the default lookup.
            return Folder.Items()->Count() > 0;
        } catch (const std::exception &) {
            return false;
        }
    }

    std::shared_ptr<TDesktopContacts::TStores> m_stores;
    TOutlookFolderPtr m_default;
    bool m_read = false;
    QList<TOutlookFolderPtr> m_top;
};

} // namespace

TDesktopContacts::TDesktopContacts(std::function<TStores()> OpenStores)
    : m_openStores(OpenStores ? std::move(OpenStores) : &TDesktopContacts::OpenDesktopStores)
{}

TDesktopContacts::TStores TDesktopContacts::OpenDesktopStores()
{
    TStores stores;
    // Evolution's address books only when its service is on the session bus.
    if (std::unique_ptr<TContactStore> eds = OpenEdsStore())
        stores.push_back(std::move(eds));
    stores.push_back(std::make_unique<TVCardStore>(TVCardStore::DefaultRoot()));
    return stores;
}

TDesktopContacts::~TDesktopContacts()
{
    // Destruction blocks until each abandoned opening has returned.
    for (std::thread &opening : m_leftOpening)
        opening.join();
}

void TDesktopContacts::Connect()
{
    if (m_stores)
        return;
    if (!m_waiter) {
        // Without a waiter, the opening's exceptions reach the caller directly.
        m_stores = std::make_shared<TStores>(m_openStores());
        return;
    }
    struct Opening
    {
        std::atomic<bool> finished{false};
        TStores stores;
        std::exception_ptr error;
    };
    // The shared state lets the worker outlive a cancelled Connect. The lambda copies
    // m_openStores, so the thread never touches this object.
    auto opening = std::make_shared<Opening>();
    std::thread worker([opening, open = m_openStores] {
        try {
            opening->stores = open();
        } catch (...) {
            opening->error = std::current_exception();
        }
        opening->finished = true;
    });
    // After a cancel, m_stores stays null, so the next Connect starts a fresh opening.
    if (!m_waiter([opening] { return opening->finished.load(); })) {
        // The service may still answer; what it opens is dropped with the thread's data.
        m_leftOpening.push_back(std::move(worker));
        throw EContactsCancelled();
    }
    worker.join();
    // A failure on the worker is rethrown here, on the caller's thread.
    if (opening->error)
        std::rethrow_exception(opening->error);
    m_stores = std::make_shared<TStores>(std::move(opening->stores));
}

void TDesktopContacts::Disconnect()
{
    // Namespaces handed out earlier still hold the stores through their shared pointer.
    m_stores.reset();
}

TOutlookNameSpacePtr TDesktopContacts::GetNamespace(const QString &Type)
{
    if (!m_stores)
        throw EOleException(kAddressBookSource, QStringLiteral("The address book is not open."));
    // Only "MAPI", in any letter case, is accepted.
    if (Type.compare(QLatin1String("MAPI"), Qt::CaseInsensitive) != 0)
        throw EOleException(kAddressBookSource, QStringLiteral("There is no \"%1\" namespace.").arg(Type));
    return std::make_shared<DesktopNameSpace>(m_stores);
}
