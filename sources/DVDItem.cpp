/*
 * Keeps the source items in row order and tells observers of each change to rows, fields or
 * current index. The list is altered first and observers are called afterwards, so one that reads
 * it back sees the new state. Rows shift when an item is removed but ids do not, so lookups by id
 * scan the items. The current index is a separate number that removeAt and clear leave alone; only
 * removeCurrent pulls it back into range.
 */
#include "sources/DVDItem.h"

#include <algorithm>

namespace clipmoth::sources {

TDVDItem* SourceList::find(ItemId id) {
    const int i = indexOf(id);
    return i < 0 ? nullptr : m_items[static_cast<size_t>(i)].get();
}

const TDVDItem* SourceList::find(ItemId id) const {
    const int i = indexOf(id);
    return i < 0 ? nullptr : m_items[static_cast<size_t>(i)].get();
}

int SourceList::indexOf(ItemId id) const {
    // Unlisted items carry id 0, and append numbers from 1.
    if (id == 0) return -1;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->id == id) return static_cast<int>(i);
    return -1;
}

TDVDItem& SourceList::append(std::unique_ptr<TDVDItem> item) {
    // The counter only rises: after ids 1 to 3 the next is 4 even if 3 was removed, so a kept id
    // cannot reach a newer item.
    item->id = m_nextId++;
    m_items.push_back(std::move(item));
    const int row = count() - 1;
    tell([row](SourceListObserver& o) { o.rowsInserted(row, 1); });
    return *m_items.back();
}

void SourceList::removeAt(int i) {
    if (i < 0 || i >= count()) return;
    m_items.erase(m_items.begin() + i);
    tell([i](SourceListObserver& o) { o.rowsRemoved(i, 1); });
}

void SourceList::clear() {
    // Taken before the items go, since observers are told the old row count.
    const int n = count();
    m_items.clear();
    if (n > 0) tell([n](SourceListObserver& o) { o.rowsRemoved(0, n); });
}

void SourceList::setCurrentIndex(int i) {
    const int previous = m_current;
    m_current = i;
    if (previous != i) tell([i, previous](SourceListObserver& o) { o.currentChanged(i, previous); });
}

TDVDItem* SourceList::current() {
    if (m_current < 0 || m_current >= count()) return nullptr;
    return m_items[static_cast<size_t>(m_current)].get();
}

bool SourceList::removeCurrent() {
    if (m_current < 0 || m_current >= count()) return false;
    removeAt(m_current);
    // With three rows and row 2 current, the index becomes 1. With row 1 current it stays 1, now
    // the following item, and no currentChanged is sent.
    if (m_current > count() - 1) setCurrentIndex(count() - 1);
    return true;
}

void SourceList::markAll(bool checked) {
    for (auto& it : m_items)
        it->checked = checked;
    notifyAllChanged();
}

void SourceList::toggleChecked(int i) {
    if (i < 0 || i >= count()) return;
    m_items[static_cast<size_t>(i)]->checked = !m_items[static_cast<size_t>(i)]->checked;
    notifyChanged(i);
}

bool SourceList::containsSource(const std::string& path) const {
    for (const auto& it : m_items)
        if (it->source.sourceName == path) return true;
    return false;
}

void SourceList::addObserver(SourceListObserver* observer) {
    // A second entry would make the observer hear each change twice.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void SourceList::removeObserver(SourceListObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void SourceList::notifyChanged(int first, int last) {
    // For an empty list notifyAllChanged passes 0 and -1, which ends at the test below without a
    // call.
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (first > last) return;
    tell([first, last](SourceListObserver& o) { o.rowsChanged(first, last); });
}

} // namespace clipmoth::sources
