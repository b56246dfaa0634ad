/*
 * Lists one project's notes as cards in a scroll area, with an empty state above and a "New Note"
 * button below. Change signals from the notes store lead to refresh, which fetches the list again
 * and fits the existing cards to it. Taps on a card or the button only go out as signals; opening
 * or creating a note is left to the receiver.
 */
#include "ui/projects/ProjectNotesTab.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/NoteRow.h"
#include "ui/components/PixelFont.h"
#include "ui/notes/NotesStore.h"
#include "ui/tasks/AllTasksListPieces.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

// The notes store is made on the heap with this tab as its parent, so Qt deletes it with the tab
// although m_store is only a reference.
ProjectNotesTab::ProjectNotesTab(FirestoreService& store, std::optional<QString> projectId, QWidget* parent)
    : QScrollArea(parent), m_store(*new FirestoreNotesStore(store, this)), m_projectId(std::move(projectId))
{
    setObjectName(QStringLiteral("projectDetail_view_notes"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The screen's themed background shows through.
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 100);
    column->setSpacing(8);
    m_empty = makeEmptyStatePiece(content, {QStringLiteral("projectDetail_view_notesEmpty"), QStringLiteral("doc.text"),
                                            QStringLiteral("No notes yet"),
                                            QStringLiteral("Tap the button below to add a note."), 16});
    column->addWidget(m_empty);
    // Holds nothing but note cards, because refresh takes its count as the number of cards and its
    // index as the note's index.
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(16, 0, 16, 0);
    m_rows->setSpacing(8);
    column->addLayout(m_rows);

    m_newNote = identified(new QPushButton(QStringLiteral("New Note"), content),
                           QStringLiteral("projectDetail_button_newNote"));
    m_newNote->setCursor(Qt::PointingHandCursor);
    m_newNote->setIconSize(QSize(20, 20));
    m_newNote->setFont(pixelFont(m_newNote->font(), 16, QFont::Medium));
    auto* buttonRow = new QVBoxLayout;
    buttonRow->setContentsMargins(16, 8, 16, 0);
    buttonRow->addWidget(m_newNote);
    column->addLayout(buttonRow);
    column->addStretch(1);
    setWidget(content);

    connect(m_newNote, &QPushButton::clicked, this, &ProjectNotesTab::newNoteRequested);
    connect(&m_store, &NotesStore::notesChanged, this, &ProjectNotesTab::refresh);
    connect(&m_store, &NotesStore::sharedProjectNotesChanged, this, &ProjectNotesTab::refresh);
    connect(&m_store, &NotesStore::projectsChanged, this, &ProjectNotesTab::refresh);
    refresh();
    applyColors();
}

void ProjectNotesTab::refresh()
{
    const QList<MKNote> next = m_store.notesForProject(m_projectId);
    if (next == m_notes && m_rows->count() == next.size())
        return;
    m_notes = next;
    // Cards are reused in place: a note that changed only repaints its card.
    while (m_rows->count() > m_notes.size()) {
        // takeAt gives up the layout item, and deleting that does not delete its widget, so both
        // are deleted. With 5 cards and 3 notes, indexes 4 and 3 go.
        QLayoutItem* item = m_rows->takeAt(m_rows->count() - 1);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < m_notes.size(); ++i) {
        const MKNote note = m_notes[i];
        // Keeps the id rather than the note, so a tap sends the note as it is in m_notes by then,
        // and sends nothing if it is gone.
        auto onTap = [this, id = note.id] {
            for (const MKNote& n : std::as_const(m_notes))
                if (n.id == id) {
                    emit noteOpened(n);
                    return;
                }
        };
        if (i < m_rows->count()) {
            auto* row = static_cast<NoteRow*>(m_rows->itemAt(int(i))->widget());
            if (!(row->note() == note))
                row->setNote(note);
            // Set even when the note is unchanged, so the handler and the card always go by the
            // same id.
            row->setOnTap(onTap);
        } else {
            m_rows->addWidget(new NoteRow(note, onTap, widget()));
        }
    }
    m_empty->setVisible(m_notes.isEmpty());
}

bool ProjectNotesTab::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QScrollArea::event(event);
}

void ProjectNotesTab::applyColors()
{
    const AppearanceColors c = AppearanceColors::of(this);
    m_newNote->setIcon(IconProvider::shared().icon("plus.circle.fill", c.emphasis, 20));
    // HexArgb keeps the alpha channel, which the default name() format would drop from translucent
    // theme colours.
    m_newNote->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 14px 16px; color: %1;"
                                            " background: %2; border: 1px solid %3; border-radius: 12px; }")
                                 .arg(c.emphasis.name(QColor::HexArgb), c.cardFill.name(QColor::HexArgb),
                                      c.cardOutline.name(QColor::HexArgb)));
}

} // namespace mk
