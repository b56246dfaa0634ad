#pragma once

#include "ui/components/TaskListEntry.h"
#include "ui/components/TaskRowServices.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <functional>
#include <vector>

class QLabel;

namespace mk {

class TaskRow;

// A scrolling column of task rows, headers and host-drawn pieces fed as a
// flat keyed entry list. Only entries in or near the viewport have a live
// widget; rows scrolled away go back to a pool and are handed the next task
// that comes into view. A new entry list is reconciled by key: an unchanged
// entry keeps its widget untouched, a changed one updates only its widget.
// Heights come from a per-key cache filled as entries are laid out, so a
// list of thousands of tasks costs only its visible rows.
class TaskListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Rows a little beyond the viewport stay live so a scroll step shows
    // ready rows.
    static constexpr int kOverscan = 200;
    static constexpr int kRowInsetH = 16;
    static constexpr int kRowInsetV = 2;
    // Until an entry has been measured it counts as this tall.
    static constexpr int kEstimatedRowHeight = 72;

    using TaskAction = std::function<void(const MKTask&)>;
    using PieceFactory = std::function<QWidget*(const TaskListEntry&, QWidget* parent)>;
    // Shows `entry` in a piece the factory built earlier for another entry of
    // the same kind; false when that piece cannot show it.
    using PieceRebinder = std::function<bool(QWidget* piece, const TaskListEntry& entry)>;
    // Pieces scrolled away wait in a pool per kind, at most this many.
    static constexpr int kPiecePoolLimit = 64;

    explicit TaskListView(const TaskRowServices& services, QWidget* parent = nullptr);

    // What each row's checkbox and click do; the row passes the task as it
    // held it at the moment of the click.
    void setRowActions(TaskAction onToggle, TaskAction onTap);
    // Builds the widget of a loading, zero-screen or custom entry.
    void setPieceFactory(PieceFactory factory);
    // Lets pieces scrolled away be handed to entries coming into view instead
    // of being built anew; without it they are deleted.
    void setPieceRebinder(PieceRebinder rebinder);

    void setEntries(QList<TaskListEntry> entries);
    // The same when the host already knows what changed (its model publishes
    // a diff): `diff` must describe the step from the current entries to
    // `entries`, and spares comparing every entry.
    void setEntries(QList<TaskListEntry> entries, const TaskListDiff& diff);
    // Replaces entries in place by key, keeping the list's order and length:
    // the cheapest update when the store only changed some tasks. Keys the
    // list does not hold are ignored.
    void replaceEntries(const QList<TaskListEntry>& changed);
    // The same for a host that knows which entries came, went, changed or
    // moved, without touching the others: `removed` keys leave, then each
    // entry of `placed` (new, or replacing the entry of its key) is put at
    // its index in the new list, in increasing order of index. The other
    // entries must keep their order. `moved` says whether the entries that
    // stayed changed their order among themselves.
    void patchEntries(const QStringList& removed, const QList<std::pair<int, TaskListEntry>>& placed, bool moved);
    // Entries made from the source when the list needs them: a list of
    // thousands of tasks holds their keys and heights, not their tasks. The
    // last setEntries diff names an unmade entry as changed only when its
    // key came, went or moved; the entries the list holds made (live ones,
    // the source's others) are compared whole.
    void setSource(TaskListSource source);
    int entryCount() const { return int(m_slots.size()); }
    const QString& keyAt(int index) const;
    // Made from the source for an entry the list holds only by key.
    TaskListEntry entryAt(int index) const;
    // Every entry: for a list fed by a source this makes every entry.
    QList<TaskListEntry> entries() const;
    // What the last setEntries changed.
    const TaskListDiff& lastDiff() const;
    // How many entries the list holds made: a list fed by a source holds
    // the few it made at once or was handed since, not one per key.
    qsizetype heldEntryCount() const { return (m_fromSource ? 0 : m_base.size()) + m_extra.size(); }
    // How many times the list hashed every key for its index of them: a
    // list patched a row at a time does so once per few hundred edits.
    quint64 keyIndexBuilds() const { return m_keyIndexBuilds; }
    // How many keys setSource has diffed by hash, both lists counted.
    quint64 keysDiffedByHash() const { return m_keysDiffedByHash; }

    // Live widgets.
    TaskRow* rowFor(const QString& taskId) const;
    QWidget* widgetFor(const QString& key) const;
    int liveRowCount() const;
    int liveWidgetCount() const;
    // Where an entry lies in content coordinates (estimated until measured).
    QRect entryRect(const QString& key) const;
    int contentHeight() const;
    void scrollToEntry(const QString& key);

signals:
    // A row widget came into use for a task (created or recycled).
    void rowBound(TaskRow* row);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Takes up m_lastDiff once the new entries are installed.
    void apply(bool contentKnown = true);
    // The entries of `entries` held as they are, shared with the host.
    void holdEntries(QList<TaskListEntry> entries);
    // An entry the list holds whole, or null for one it makes on demand.
    const TaskListEntry* heldAt(int index) const;
    TaskListEntry::Kind kindAt(int index) const;
    // Puts `entry` at `index` of the extra entries' store; returns its slot.
    int holdExtra(TaskListEntry entry);
    // Drops the extra entries no slot points at any more.
    void compactExtras();

    struct Live {
        QWidget* widget = nullptr;
        TaskRow* row = nullptr; // when the entry is a row
        TaskListEntry::Kind kind = TaskListEntry::Kind::row;
        // Its entry's index as of the last placing; only placing reads it.
        int index = 0;
        // What it shows.
        TaskListEntry entry;
    };

    // Entry index by key, built on first use after the keys changed: a list
    // just filled with thousands of entries needs none to show its top.
    // Invariant: a key's hint brought forward by the logged edits after it
    // is its entry's index, so a patch of a few rows costs no pass over the
    // keys.
    void buildKeyIndex() const;
    // The entry's index, or -1 when no entry has that key.
    int indexOfKey(const QString& key) const;
    // The index of a live widget's entry: where it was last placed while the
    // entry is still there, so a row changing height needs no key index.
    int liveIndex(const QString& key, const Live& live) const;
    void rebuildOffsets(int fromIndex);
    void updateScrollRange();
    void placeVisible();
    Live& bind(int index);
    void release(const QString& key);
    // Shows the entry at `index` in the live widget; `remake` takes the
    // entry afresh first.
    void applyToLive(int index, Live& live, bool remake = true);
    int measure(const TaskListEntry& entry, QWidget* widget) const;
    int heightAt(size_t index) const;
    // What an entry counts as before it is measured: a spacer its own
    // height, anything else its estimate, as -(h+2).
    static int unmeasuredHeight(const TaskListEntry& entry);
    static int unmeasuredHeight(TaskListEntry::Kind kind);
    int unmeasuredHeightAt(int index) const;
    // What a changed entry counts as until measured again: its old height.
    static int heightAfterChange(int before, const TaskListEntry& now);
    // Measured heights turned into estimates of the same height: what
    // entries whose content may have changed count as until measured again.
    void forgetMeasuredContent();
    void resetHeights();
    bool measureRange(int top, int bottom, QSet<QString>& keep);
    int indexAt(int contentY) const;
    int contentWidth() const;
    QWidget* makeHeader(const TaskListEntry& entry);
    void styleHeader(QLabel* label, const TaskListEntry& entry);
    QWidget* takePooledPiece(const TaskListEntry& entry);
    bool rebindPiece(QWidget* piece, const TaskListEntry& entry);

    TaskRowServices m_services;
    TaskAction m_onToggle;
    TaskAction m_onTap;
    PieceFactory m_pieceFactory;
    PieceRebinder m_pieceRebinder;

    // Where each entry comes from: a slot >= 0 is an index into the base,
    // the host's list (m_base) or the source's keys (m_source), and ~slot of
    // a negative one an index into m_extra, the entries the list was handed
    // one by one since. An edit shifts these slots, not half-kilobyte rows.
    std::vector<int> m_slots;
    // Usually shared with the host's model: read it with at(), as a
    // non-const [] would copy the whole list.
    QList<TaskListEntry> m_base;
    TaskListSource m_source;
    bool m_fromSource = false;
    QList<TaskListEntry> m_extra;
    // m_extra is compacted when it grows past this.
    qsizetype m_extraLimit = 64;
    // The slots are m_base's indices in order, none extra: entries() can
    // hand m_base out as it is.
    bool m_slotsAreBase = true;
    // Where an entry stood when the patches had made `edits` of the edits
    // logged below: the edits after those give where it stands now.
    struct KeyHint {
        int index = 0;
        int edits = 0;
    };
    mutable QHash<QString, KeyHint> m_indexByKey;
    mutable bool m_indexBuilt = true;
    // The removals (~index) and insertions (index) patches made since the
    // index was built, in the order they were made: a patch logs its few
    // edits instead of renumbering every key or hashing them all again.
    // Past kMaxLoggedEdits the index is built afresh on its next use.
    mutable std::vector<int> m_indexEdits;
    static constexpr size_t kMaxLoggedEdits = 512;
    // Until the index is built, a key is looked for this far from either end
    // before every key is hashed.
    static constexpr int kUnindexedReach = 128;
    mutable quint64 m_keyIndexBuilds = 0;
    quint64 m_keysDiffedByHash = 0;
    // Measured heights by key, valid for m_cacheWidth, and the same per entry
    // index so offsets are summed without lookups or a look at the entries:
    // -(h+2) counts as h until measured (an estimate, or the height before
    // a change).
    QHash<QString, int> m_heights;
    std::vector<int> m_entryHeights;
    int m_cacheWidth = -1;
    // Top of entry i in content coordinates; one more than entries.
    std::vector<int> m_offsets;
    mutable TaskListDiff m_lastDiff;
    // The last setEntries or setSource filled an empty list, or one that
    // held a few entries: its diff, every key but those kept inserted, is
    // written out only when asked for.
    mutable bool m_lastDiffAllInserted = false;
    QSet<QString> m_lastDiffKept;
    // A list holding no more entries than this is filled without hashing
    // every new key: each held key is looked for among them.
    static constexpr size_t kFewHeld = 8;

    QHash<QString, Live> m_live;
    QList<TaskRow*> m_rowPool;
    QHash<int, QList<QWidget*>> m_piecePool; // by entry kind
    bool m_placing = false;
    // The live widgets in the order last chained for the keyboard, and
    // whether a widget was bound or rebound since: chaining looks through
    // every control of every row, and most placings change neither.
    QList<QWidget*> m_chained;
    bool m_chainStale = true;
    // Placing waits for the list to be shown.
    bool m_placeOnShow = false;
};

} // namespace mk
