#pragma once
// What a view of the source list hears when the list changes: rows inserted, removed or changed,
// and the current item. The list view, the edit dialog's strip and the parameter panel implement
// it and repaint only what changed.
//
// Thread: the interface thread. The list calls every observer synchronously, right after the
// change, before the call that made it returns. An observer may read the list then but must not
// change it from inside a notification.
namespace clipmoth::sources {

class SourceListObserver {
public:
    virtual ~SourceListObserver() = default;

    // Rows first .. first + count - 1 are new (positions after the insertion).
    virtual void rowsInserted(int first, int count) { (void)first, (void)count; }
    // Rows first .. first + count - 1 (positions before the removal) are gone; their items are
    // already freed. Rows after them moved up by count.
    virtual void rowsRemoved(int first, int count) { (void)first, (void)count; }
    // Fields of rows first .. last (inclusive) changed: checked, profile, parameters, progress.
    virtual void rowsChanged(int first, int last) { (void)first, (void)last; }
    // The current index changed. Either may be -1; `current` is never checked against the count
    // (readers check), as the list's own index is not.
    virtual void currentChanged(int current, int previous) { (void)current, (void)previous; }
};

} // namespace clipmoth::sources
