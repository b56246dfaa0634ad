#pragma once

#include "models/MKTask.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace mk {

// One line of the Today screen's scrolling column, keyed so a list view can
// keep the widget of an unchanged line.
struct TodayEntry {
    enum class Kind {
        loading, // the store has not delivered its first tasks yet
        dayHeader, // an upcoming day's label
        sectionHeader, // "Needs Filing" / "No Due Date"
        row, // one task
        zeroScreen, // the mode's empty state
        spacer, // the 60-pixel space after the content
    };

    TodayEntry() = default;
    TodayEntry(Kind k, QString entryKey, const MKTask* rowTask = nullptr, bool indicator = false)
        : kind(k), key(std::move(entryKey)), task(rowTask), showProjectIndicator(indicator)
    {
    }

    Kind kind = Kind::row;
    // Task id for a row; the label for a header; the mode for a zero screen.
    QString key;
    // A row's task, owned by the model's lists: valid until the next change.
    const MKTask* task = nullptr;
    bool showProjectIndicator = false;

    // Unique across kinds: a task id never collides with a label. Formed
    // when asked: a column of tens of thousands of rows holds no second
    // string per row.
    QString id() const { return QString(QChar(u'a' + int(kind))) + u':' + key; }

    friend bool operator==(const TodayEntry& a, const TodayEntry& b)
    {
        if (a.kind != b.kind || a.key != b.key || a.showProjectIndicator != b.showProjectIndicator)
            return false;
        if (!a.task || !b.task)
            return a.task == b.task;
        return a.task == b.task || *a.task == *b.task;
    }
};

// What one recompute changed in the entry list, by entry id. `reordered`
// when the surviving entries changed their order.
struct TodayEntriesDiff {
    QStringList added;
    QStringList changed;
    QStringList removed;
    bool reordered = false;
    // Whether only the entries named above moved, the others keeping their
    // order: a list may then place just those.
    bool onlyNamedMoved = false;
    // Every row of the new list is new, the old one being the "loading"
    // line: `added` names the other new entries and not the rows, which a
    // view lays out afresh. The tens of thousands of rows of the first
    // delivery are not spelled one id each; every later diff names them.
    bool everyRowAdded = false;

    bool isEmpty() const
    {
        return added.isEmpty() && changed.isEmpty() && removed.isEmpty() && !reordered && !everyRowAdded;
    }

    // Between two keyed lists whose entries have kind, key, id() and ==.
    // Entries are matched by kind and key, which is what their id spells:
    // an id is formed only for an entry the diff names.
    template <typename Entry>
    static TodayEntriesDiff between(const QList<Entry>& before, const QList<Entry>& after)
    {
        TodayEntriesDiff diff;
        const auto identity = [](const Entry& e) { return std::pair<int, QString>(int(e.kind), e.key); };
        QHash<std::pair<int, QString>, qsizetype> index;
        index.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            index.insert(identity(before[i]), i);
        QList<bool> kept(before.size(), false);
        qsizetype last = -1;
        for (const Entry& e : after) {
            const auto it = before.isEmpty() ? index.constEnd() : index.constFind(identity(e));
            if (it == index.constEnd()) {
                diff.added.append(e.id());
                continue;
            }
            kept[*it] = true;
            if (!(before[*it] == e))
                diff.changed.append(e.id());
            if (*it < last)
                diff.reordered = true;
            last = *it;
        }
        for (qsizetype i = 0; i < before.size(); ++i)
            if (!kept[i])
                diff.removed.append(before[i].id());
        return diff;
    }
};

} // namespace mk

// Every part moves with its bytes: a long list shifts its entries by copying memory.
Q_DECLARE_TYPEINFO(mk::TodayEntry, Q_RELOCATABLE_TYPE);
