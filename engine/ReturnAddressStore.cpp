/*
 * Keeps the run's return addresses in memory, loads them from the INI section, writes them back,
 * and tracks which entry is current. LoadReturnAddressList fills the list, chooses the default and
 * records a baseline of the section. SaveReturnAddressList first merges in whatever another writer
 * stored since that baseline, then rewrites the section in one batch and takes a fresh baseline.
 * m_current points into objects the list owns, so Load, Save and Delete reset it whenever the
 * entry it points at may be gone. The editing methods forward to the list and emit the signals
 * that views refresh on.
 */
#include "engine/ReturnAddressStore.h"

#include "engine/RetAddr.h"
#include "foundation/QmIniFile.h"
#include "platform/GuardedSlot.h"

#include <QStringBuilder>

const QString ReturnAddressStore::Section = QStringLiteral("ReturnAddresses");

namespace {

// The section and the two per-entry key prefixes that the baseline and merge helpers use to find
// entries.
TListKeys listKeys()
{
    return TListKeys{ReturnAddressStore::Section, QStringLiteral("Description"), QStringLiteral("Address")};
}

// Which return address an entry is, whatever its place.
QString identity(const QString &description, const TReturnAddress &address)
{
    // Two entries match only when the description, every address line and the graphic file all
    // agree. For example, "Home" with lines "A" and "B" gives "Home\nA\nB\n" followed by the
    // graphic file name.
    return description + QLatin1Char('\n') + address.Lines().join(QLatin1Char('\n')) + QLatin1Char('\n')
           + address.GraphicFile();
}

} // namespace

ReturnAddressStore::ReturnAddressStore(QObject *parent) : QObject(parent) {}

ReturnAddressStore::~ReturnAddressStore()
{
    // Edits made since the last save reach the store when the object dies, and RunGuarded keeps a
    // save error from leaving the destructor.
    RunGuarded([this] { SaveReturnAddressList(); });
}

int ReturnAddressStore::CurrentIndex() const
{
    // The lookup is by pointer, so the index follows the current entry wherever sorting has moved
    // it.
    return m_current ? m_list.IndexOf(m_current) : -1;
}

bool ReturnAddressStore::LoadReturnAddressList()
{
    // Cleared before Clear frees the entries, so m_current never points at a freed object.
    m_current = nullptr;
    m_list.Clear();
    int count = 0;
    if (IniFile) {
        const QList<int> numbers = StoredEntryNumbers(*IniFile, Section, QStringLiteral("Description"),
                                                      QStringLiteral("Address"), QStringLiteral("_Count"));
        count = int(numbers.size());
        // The stored default names an entry by its number; one that is not there
        // leaves the first entry the default.
        const int storedDefault = IniFile->ReadInteger(Section, QStringLiteral("Default"), 1);
        const TReturnAddress *defaultAddress = nullptr;
        // The default is held as a pointer while inserting and turned into an index only after the
        // loop, because later inserts can shift the positions of earlier ones.
        for (int n : numbers) {
            auto address = std::make_unique<TReturnAddress>();
            address->LoadFromIni(Section, QStringLiteral("Address") + QString::number(n));
            const QString description =
                IniFile->ReadString(Section, QStringLiteral("Description") + QString::number(n), QString());
            if (n == storedDefault)
                defaultAddress = address.get();
            m_list.Insert(description, std::move(address));
        }
        m_list.SetDefaultIndex(defaultAddress ? m_list.IndexOf(defaultAddress) : 0);
    }
    // A missing INI file and an empty section both leave count at zero, and both get the sample.
    if (count == 0)
        addSampleReturnAddress();
    const int index = m_list.DefaultIndex();
    // ValidIndex guards the case where the list is still empty.
    m_current = m_list.ValidIndex(index) ? m_list.Object(index) : nullptr;
    // Taken after loading, so the next save can tell what another writer changed in the section
    // since this point.
    if (IniFile)
        m_baseline = TakeListBaseline(*IniFile, listKeys(), m_list, identity);
    emit listChanged();
    emit currentChanged();
    return count == 0;
}

void ReturnAddressStore::addSampleReturnAddress()
{
    auto address = std::make_unique<TReturnAddress>();
    address->Lines() = QStringList{QStringLiteral("Your Name"), QStringLiteral("123 Main St."),
                                   QStringLiteral("Somewhere, XX 98765")};
    // The sample becomes the default at whatever index Insert gives it.
    m_list.SetDefaultIndex(m_list.Insert(QStringLiteral("Home"), std::move(address)));
}

void ReturnAddressStore::SaveReturnAddressList()
{
    if (!IniFile)
        return;
    // Another window on the same settings may have stored addresses meanwhile.
    std::vector<std::unique_ptr<TReturnAddress>> dropped;
    // merged is true only when a baseline exists and the merge succeeds. The lambda loads stored
    // entry n the same way LoadReturnAddressList does. Entries the merge removes are handed back
    // in dropped and stay alive until m_current has been checked against them.
    const bool merged =
        m_baseline
        && TakeInStoredChanges(
            *IniFile, m_list, *m_baseline, listKeys(),
            [](int n) {
                auto address = std::make_unique<TReturnAddress>();
                address->LoadFromIni(Section, QStringLiteral("Address") + QString::number(n));
                return std::pair(IniFile->ReadString(
                                     Section, QStringLiteral("Description") + QString::number(n), QString()),
                                 std::move(address));
            },
            identity, dropped);
    // An update that fails halfway writes nothing; cleaned values cannot fail it.
    TIniUpdate batch(*IniFile);
    // Entries are renumbered 1..Count in list order. For example, list index 0 is written as
    // Description1 and Address1.
    RewriteListHeader(*IniFile, Section, m_list.Count(), m_list.DefaultIndex());
    for (int i = 0; i < m_list.Count(); ++i) {
        const QString n = QString::number(i + 1);
        IniFile->WriteString(Section, QLatin1String("Description") % n,
                             TIniFile::StorableValue(m_list.Description(i)));
        m_list.Object(i)->SaveToIni(Section, QLatin1String("Address") % n);
    }
    batch.Commit();
    // Taken after the commit, so the next save merges only changes made after this one.
    m_baseline = TakeListBaseline(*IniFile, listKeys(), m_list, identity);
    // Without a merge the in-memory list did not change, so no signal is sent.
    if (!merged)
        return;
    // dropped still owns the removed entries here, which keeps the pointer comparison meaningful.
    // They are freed when dropped goes out of scope.
    const bool currentGone = std::any_of(dropped.begin(), dropped.end(),
                                         [this](const auto &address) { return address.get() == m_current; });
    if (currentGone)
        m_current = m_list.IsEmpty() ? nullptr : m_list.Object(0);
    emit listChanged();
    if (currentGone)
        emit currentChanged();
}

void ReturnAddressStore::SelectReturnAddress(int Index)
{
    // currentChanged is emitted even when the same entry is chosen again.
    m_current = m_list.ValidIndex(Index) ? m_list.Object(Index) : nullptr;
    emit currentChanged();
}

int ReturnAddressStore::Add(const QString &Description, std::unique_ptr<TReturnAddress> Address)
{
    // The new entry's index does not disturb m_current, because m_current is a pointer.
    const int index = m_list.Add(Description, std::move(Address));
    emit listChanged();
    return index;
}

int ReturnAddressStore::Rename(int Index, const QString &Description)
{
    const int index = m_list.Rename(Index, Description);
    emit listChanged();
    return index;
}

void ReturnAddressStore::Delete(int Index)
{
    // Freed once the observers have let go of it.
    const std::unique_ptr<TReturnAddress> removed = m_list.Remove(Index);
    // The first entry becomes current even when some other entry was deleted.
    m_current = m_list.IsEmpty() ? nullptr : m_list.Object(0);
    emit listChanged();
    emit currentChanged();
}

void ReturnAddressStore::SetDefaultIndex(int Index)
{
    // An unchanged default emits no signal.
    if (Index == m_list.DefaultIndex())
        return;
    m_list.SetDefaultIndex(Index);
    emit listChanged();
}
