#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "platform/Clock.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace mk {

// The records of one listened query, decoded once per document: a delivery
// that says what changed decodes only those documents, so a write to one
// note or project does not decode the whole collection again. Forget them
// whenever the listener is replaced, since its changes are relative to its
// own previous delivery.
//
// Invariant: every document of a delivery is either among the records or
// among those left out (leftOut()), which the store counts in its "can't be
// read" notice: a document that is stored but is not a record of its kind
// (a field of another type, null or missing) is never dropped unseen.
template <typename Record>
class DecodedDocuments {
public:
    // Brings the records up to date with the delivery.
    void take(const docdb::QuerySnapshot& snapshot, const Clock& clock)
    {
        if (!snapshot.hasChanges() || !m_current || startsAfresh(snapshot)) {
            m_byDoc.clear();
            m_byDoc.reserve(qsizetype(snapshot.size()));
            for (const docdb::DocumentSnapshot& doc : snapshot)
                m_byDoc.insert(doc.id(), Record::from(doc.data(), clock));
            m_current = snapshot.hasChanges();
            return;
        }
        for (const docdb::DocumentChange& c : snapshot.documentChanges()) {
            if (c.type == docdb::DocumentChange::Type::removed)
                m_byDoc.remove(c.document.id());
            else
                m_byDoc.insert(c.document.id(), Record::from(c.document.data(), clock));
        }
    }

    // The records in the snapshot's order; documents that do not decode are
    // left out, and their paths kept for leftOut().
    QList<Record> inOrderOf(const docdb::QuerySnapshot& snapshot) const
    {
        QList<Record> records;
        records.reserve(qsizetype(snapshot.size()));
        m_leftOut.clear();
        for (const docdb::DocumentSnapshot& doc : snapshot) {
            const auto held = m_byDoc.constFind(doc.id());
            if (held != m_byDoc.constEnd() && *held)
                records.append(**held);
            else
                m_leftOut.append(doc.path().toString());
        }
        return records;
    }
    // The documents the last inOrderOf() left out, by path.
    const QStringList& leftOut() const { return m_leftOut; }

    void clear()
    {
        m_byDoc.clear();
        m_current = false;
    }

private:
    mutable QStringList m_leftOut;
    // A listener's first delivery adds every document; so does any delivery
    // after an empty one, where starting over costs nothing.
    static bool startsAfresh(const docdb::QuerySnapshot& snapshot)
    {
        const auto& changes = snapshot.documentChanges();
        return changes.size() == snapshot.size() &&
               std::all_of(changes.begin(), changes.end(),
                           [](const docdb::DocumentChange& c) { return c.type == docdb::DocumentChange::Type::added; });
    }

    QHash<QString, std::optional<Record>> m_byDoc;
    bool m_current = false;
};

} // namespace mk
