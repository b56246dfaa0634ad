#pragma once

#include "models/MKNote.h"
#include "models/MKTask.h"
#include "ui/components/OncePerTurn.h"
#include "ui/today/TodayEntry.h"

#include <QObject>
#include <memory>
#include <optional>

namespace mk {

class SearchStore;

// One line of the search screen's results.
struct SearchEntry {
    enum class Kind {
        notice, // "No results found"
        tasksHeader,
        taskRow,
        notesHeader,
        noteRow,
    };
    Kind kind = Kind::taskRow;
    QString key; // the record's id for a row
    std::optional<MKTask> task;
    std::optional<MKNote> note;

    QString id() const { return QString(QChar(u'a' + int(kind))) + u':' + key; }
    friend bool operator==(const SearchEntry&, const SearchEntry&) = default;
};

// The search screen without widgets: the query, the matching tasks and
// notes as the store finds them, and the keyed result lines with what each
// keystroke or store change altered. Every presentation starts empty.
class SearchModel : public QObject {
    Q_OBJECT
public:
    explicit SearchModel(std::shared_ptr<SearchStore> store, QObject* parent = nullptr);

    // The door the model reads, for the result rows' checkboxes to share.
    const std::shared_ptr<SearchStore>& sharedStore() const { return m_store; }

    const QString& query() const { return m_query; }
    // Not trimmed: spaces are searched as typed.
    void setQuery(const QString& query);

    const QList<MKTask>& taskResults() const { return current().m_tasks; }
    const QList<MKNote>& noteResults() const { return current().m_notes; }
    bool showsNoResults() const
    {
        return !m_query.isEmpty() && current().m_tasks.isEmpty() && current().m_notes.isEmpty();
    }
    // Whether the results wait for tasks on their way between two places:
    // the notice then says "Loading tasks...", never that nothing matched.
    bool isLoading() const { return !m_query.isEmpty() && current().m_loading; }

    const QList<SearchEntry>& entries() const { return current().m_entries; }
    const TodayEntriesDiff& lastDiff() const { return current().m_lastDiff; }

    // A result's checkbox: reopens a completed task (no undo entry), or
    // completes an open one with an undo entry.
    void toggle(const MKTask& task);

    void refresh();

signals:
    void entriesChanged(const mk::TodayEntriesDiff& diff);

private:
    // The model with the store's waiting changes taken, for the readers.
    const SearchModel& current() const
    {
        m_storeTurn.settle();
        return *this;
    }

    std::shared_ptr<SearchStore> m_store;
    QString m_query;
    bool m_loading = false;
    QList<MKTask> m_tasks;
    QList<MKNote> m_notes;
    QList<SearchEntry> m_entries;
    TodayEntriesDiff m_lastDiff;
    // The store's changes of one turn, searched again once at its end.
    mutable OncePerTurn m_storeTurn{this, [this] {
                                        if (!m_query.isEmpty())
                                            refresh();
                                    }};
};

} // namespace mk
