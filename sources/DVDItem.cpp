#include "sources/DVDItem.h"

namespace clipmoth::sources {

TDVDItem& SourceList::append(std::unique_ptr<TDVDItem> item) {
    m_items.push_back(std::move(item));
    return *m_items.back();
}

void SourceList::removeAt(int i) {
    if (i < 0 || i >= count()) return;
    m_items.erase(m_items.begin() + i);
}

void SourceList::clear() {
    m_items.clear();
}

TDVDItem* SourceList::current() {
    if (m_current < 0 || m_current >= count()) return nullptr;
    return m_items[static_cast<size_t>(m_current)].get();
}

bool SourceList::removeCurrent() {
    if (m_current < 0 || m_current >= count()) return false;
    removeAt(m_current);
    if (m_current > count() - 1) m_current = count() - 1;
    return true;
}

void SourceList::markAll(bool checked) {
    for (auto& it : m_items)
        it->checked = checked;
}

void SourceList::toggleChecked(int i) {
    if (i >= 0 && i < count())
        m_items[static_cast<size_t>(i)]->checked = !m_items[static_cast<size_t>(i)]->checked;
}

bool SourceList::containsSource(const std::string& path) const {
    for (const auto& it : m_items)
        if (it->sourceName == path) return true;
    return false;
}

} // namespace clipmoth::sources
