#include "ui/notes/NotesScreenModel.h"

#include "ui/notes/NotesStore.h"

#include <algorithm>
#include <vector>

namespace mk {

NotesScreenModel::NotesScreenModel(NotesStore& store, QObject* parent) : QObject(parent), m_store(store)
{
    connect(&store, &NotesStore::notesChanged, this, &NotesScreenModel::notesChanged);
}

QList<MKNote> NotesScreenModel::unfiledNotes(const QList<MKNote>& notes)
{
    // Sorting pointers keeps the records (and their texts) from being moved
    // around by the sort; each kept note is copied once at the end.
    std::vector<const MKNote*> kept;
    kept.reserve(size_t(notes.size()));
    for (const MKNote& n : notes)
        if (!n.projectId || n.projectId->isEmpty())
            kept.push_back(&n);
    std::stable_sort(kept.begin(), kept.end(), [](const MKNote* a, const MKNote* b) {
        if (a->sortOrder != b->sortOrder)
            return a->sortOrder < b->sortOrder;
        return a->createdAt < b->createdAt;
    });
    QList<MKNote> out;
    out.reserve(qsizetype(kept.size()));
    for (const MKNote* n : kept)
        out.append(*n);
    return out;
}

QList<MKNote> NotesScreenModel::unfiledNotes() const
{
    return unfiledNotes(m_store.notes());
}

} // namespace mk
