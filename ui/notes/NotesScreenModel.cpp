#include "ui/notes/NotesScreenModel.h"

#include "store/FirestoreService.h"

#include <algorithm>

namespace mk {

NotesScreenModel::NotesScreenModel(FirestoreService& store, QObject* parent) : QObject(parent), m_store(store)
{
    connect(&store, &FirestoreService::notesChanged, this, &NotesScreenModel::notesChanged);
}

QList<MKNote> NotesScreenModel::unfiledNotes(const QList<MKNote>& notes)
{
    QList<MKNote> kept;
    for (const MKNote& n : notes)
        if (!n.projectId || n.projectId->isEmpty())
            kept.append(n);
    std::stable_sort(kept.begin(), kept.end(), [](const MKNote& a, const MKNote& b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.createdAt < b.createdAt;
    });
    return kept;
}

QList<MKNote> NotesScreenModel::unfiledNotes() const
{
    return unfiledNotes(m_store.notes());
}

} // namespace mk
