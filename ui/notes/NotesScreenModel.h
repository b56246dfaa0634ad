#pragma once

#include "models/MKNote.h"

#include <QList>
#include <QObject>

namespace mk {

class NotesStore;

// The Notes screen's list: the user's notes that belong to no project, in
// their own order, derived afresh from each published notes list.
class NotesScreenModel : public QObject {
    Q_OBJECT
public:
    explicit NotesScreenModel(NotesStore& store, QObject* parent = nullptr);

    // Notes without a project (absent or empty id), by sortOrder, then by
    // createdAt; notes equal in both keep the store's order.
    static QList<MKNote> unfiledNotes(const QList<MKNote>& notes);
    QList<MKNote> unfiledNotes() const;

signals:
    // The store published a new notes list.
    void notesChanged();

private:
    NotesStore& m_store;
};

} // namespace mk
