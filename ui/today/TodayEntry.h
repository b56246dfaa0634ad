#pragma once

#include "models/MKTask.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace mk {

// One line of the Today screen's scrolling column, keyed so a list view can
// keep the widget of an unchanged line.
struct TodayEntry {
    enum class Kind {
        loading,      // the store has not delivered its first tasks yet
        dayHeader,    // an upcoming day's label
        sectionHeader,// "Needs Filing" / "No Due Date"
        row,          // one task
        zeroScreen,   // the mode's empty state
        spacer,       // the 60-pixel space after the content
    };

    Kind kind = Kind::row;
    // Task id for a row; the label for a header; the mode for a zero screen.
    QString key;
    std::optional<MKTask> task;
    bool showProjectIndicator = false;

    // Unique across kinds: a task id never collides with a label.
    QString id() const { return QString(QChar(u'a' + int(kind))) + u':' + key; }

    friend bool operator==(const TodayEntry&, const TodayEntry&) = default;
};

// What one recompute changed in the entry list, by entry id. `reordered`
// when the surviving entries changed their order.
struct TodayEntriesDiff {
    QStringList added;
    QStringList changed;
    QStringList removed;
    bool reordered = false;

    bool isEmpty() const { return added.isEmpty() && changed.isEmpty() && removed.isEmpty() && !reordered; }

    // Between two keyed lists whose entries have id() and ==.
    template <typename Entry>
    static TodayEntriesDiff between(const QList<Entry>& before, const QList<Entry>& after)
    {
        TodayEntriesDiff diff;
        QHash<QString, qsizetype> index;
        index.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            index.insert(before[i].id(), i);
        QSet<QString> present;
        present.reserve(after.size());
        qsizetype last = -1;
        for (const Entry& e : after) {
            const QString id = e.id();
            present.insert(id);
            const auto it = index.constFind(id);
            if (it == index.constEnd()) {
                diff.added.append(id);
                continue;
            }
            if (!(before[*it] == e))
                diff.changed.append(id);
            if (*it < last)
                diff.reordered = true;
            last = *it;
        }
        for (const Entry& e : before)
            if (const QString id = e.id(); !present.contains(id))
                diff.removed.append(id);
        return diff;
    }
};

} // namespace mk
