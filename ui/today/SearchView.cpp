/*
 * Lays out the search dialog and keeps it in step with its model. Typing goes to
 * SearchModel::setQuery(); the model searches and, when its lines differ from before, emits
 * entriesChanged, upon which refresh() rebuilds the list. Task checkboxes bypass the model and
 * write to the store object it shares, whose signals make the model search again. Colours take a
 * separate path: the constructor and each environment change event run applyColors(), while
 * paintEvent() reads the theme and mode afresh.
 */
#include "ui/today/SearchView.h"

#include "ui/components/IconProvider.h"
#include "ui/components/NoteRow.h"
#include "ui/components/PixelFont.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TaskEditorPresenter.h"
#include "ui/components/TaskListEntry.h"
#include "ui/components/TaskListView.h"
#include "ui/notes/NoteEditSheet.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/SearchModel.h"
#include "ui/today/SearchStore.h"
#include "ui/today/TodayColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

SearchView::SearchView(const TaskRowServices& rows, QWidget* parent)
    : QDialog(parent), m_rows(rows), m_model(new SearchModel(FirestoreSearchStore::over(*rows.store), this))
{
    setObjectName(QStringLiteral("search_sheet"));
    setWindowTitle(tr("Search"));
    setMinimumSize(480, 440);
    setMaximumSize(640, 640);
    // Opens at the greatest height allowed and at a width between the two limits.
    resize(560, 640);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 0);
    m_title = new QLabel(tr("Search"), this);
    m_title->setFont(pixelFont(m_title->font(), 15, QFont::DemiBold));
    bar->addStretch();
    bar->addWidget(m_title);
    bar->addStretch();
    m_done = new QPushButton(tr("Done"), this);
    m_done->setObjectName(QStringLiteral("search_button_done"));
    m_done->setAccessibleName(QStringLiteral("Done"));
    m_done->setFlat(true);
    m_done->setCursor(Qt::PointingHandCursor);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(m_done);
    column->addLayout(bar);

    m_fieldBox = new QWidget(this);
    m_fieldBox->setObjectName(QStringLiteral("search_fieldBox"));
    auto* field = new QHBoxLayout(m_fieldBox);
    field->setContentsMargins(12, 12, 12, 12);
    // Left without a picture here: its colour depends on theme and mode, so applyColors() sets it,
    // as it does for the close button and the notice.
    m_glyph = new QLabel(m_fieldBox);
    field->addWidget(m_glyph);
    m_field = new QLineEdit(m_fieldBox);
    m_field->setObjectName(QStringLiteral("search_field"));
    m_field->setAccessibleName(QStringLiteral("Search tasks and notes"));
    m_field->setPlaceholderText(tr("Search tasks and notes..."));
    m_field->setFrame(false);
    field->addWidget(m_field, 1);
    m_close = new QToolButton(m_fieldBox);
    m_close->setToolTip(tr("Close search"));
    m_close->setAccessibleName(QStringLiteral("Close search"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    // Escape clicks this button, so the key and the mouse leave by the same reject().
    m_close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    field->addWidget(m_close);
    // This layout's margins keep the box off the dialog's edges; the margins of 12 set on the
    // box's own layout lie inside its border.
    auto* fieldWrap = new QHBoxLayout;
    fieldWrap->setContentsMargins(16, 8, 16, 0);
    fieldWrap->addWidget(m_fieldBox);
    column->addLayout(fieldWrap);

    m_notice = new QWidget(this);
    m_notice->setObjectName(QStringLiteral("search_noResults"));
    auto* notice = new QVBoxLayout(m_notice);
    notice->setSpacing(12);
    notice->addSpacing(40);
    m_noticeGlyph = new QLabel(m_notice);
    notice->addWidget(m_noticeGlyph, 0, Qt::AlignHCenter);
    m_noticeText = new QLabel(tr("No results found"), m_notice);
    notice->addWidget(m_noticeText, 0, Qt::AlignHCenter);
    column->addWidget(m_notice);

    m_results = new TaskListView(m_rows, this);
    m_results->setObjectName(QStringLiteral("search_results"));
    // Copied into the checkbox callback below, which then holds its own share of the store and
    // needs neither this view nor the model to be alive.
    std::shared_ptr<SearchStore> store = m_model->sharedStore();
    TaskEditorPresenter* editor = m_rows.editor;
    m_results->setRowActions(
        [store](const MKTask& task) {
            // The same choice as SearchModel::toggle(): a completed task reopens without an undo
            // entry, an open one completes with one.
            if (task.isCompleted)
                store->uncompleteTask(task);
            else
                store->completeTaskWithUndo(task);
        },
        [editor](const MKTask& task) {
            if (editor)
                editor->openEditor(task);
        });
    // Builds the card for a note line. The id is the second part of the key refresh() writes:
    // "note:n7:542" gives "n7". This needs ids without a colon, and a change to the key's format
    // must be made in both places.
    m_results->setPieceFactory([this](const TaskListEntry& e, QWidget* p) -> QWidget* {
        const QString id = e.key.section(u':', 1, 1);
        for (const MKNote& n : m_model->noteResults())
            if (n.id == id) {
                auto* holder = new QWidget(p);
                auto* inset = new QVBoxLayout(holder);
                inset->setContentsMargins(16, 2, 16, 2);
                // The tap callback belongs to the row, so it checks that the view still exists
                // before using it. The note is read from the row at the tap instead of being
                // copied here.
                QPointer<SearchView> self(this);
                auto* row = new NoteRow(n, {}, holder);
                row->setOnTap([self, row] {
                    if (self)
                        self->openNote(row->note());
                });
                inset->addWidget(row);
                return holder;
            }
        // The key may name a note that is no longer among the results, since noteResults() first
        // takes in waiting store changes; such a line gets no card.
        return nullptr;
    });
    // The stretch gives the list the height left over, so the notice above it keeps its natural
    // size and takes no room while hidden.
    column->addWidget(m_results, 1);

    connect(m_field, &QLineEdit::textChanged, m_model, &SearchModel::setQuery);
    connect(m_model, &SearchModel::entriesChanged, this, &SearchView::refresh);
    // The model ran its first search in its own constructor, before the connection above existed,
    // so the first fill is done by hand. The query is still empty, which leaves the notice hidden
    // and the list without lines.
    refresh();
    applyColors();
    m_field->setFocus();
}

SearchView::~SearchView() = default;

void SearchView::openNote(const MKNote& note)
{
    // The note opens in its own place: its project, or none.
    NoteEditSheet::Services services{m_rows.store, m_rows.clock, nullptr};
    // The parent is window(): this dialog while it is a window of its own, or the surrounding
    // window when it is embedded in one.
    auto* sheet = new NoteEditSheet(services, note, note.projectId, window());
    SheetPresenter& presenter = SheetPresenter::orWindowModal(m_rows.sheets);
    presenter.presentSheet(sheet, window());
}

void SearchView::refresh()
{
    // True while loading as well, because the model empties both lists then. With "milk" typed
    // before the tasks are whole, the notice shows "Loading tasks..."; if nothing matches once
    // they are, it stays and the text changes.
    m_notice->setVisible(m_model->showsNoResults());
    m_noticeText->setText(m_model->isLoading() ? tr("Loading tasks...") : tr("No results found"));
    QList<TaskListEntry> entries;
    for (const SearchEntry& e : m_model->entries()) {
        switch (e.kind) {
        // Shown by m_notice, not as a list line. The model still lists it so that going from
        // "loading" to "none" counts as a difference and brings control back here.
        case SearchEntry::Kind::notice: break;
        case SearchEntry::Kind::tasksHeader:
            entries.append(TaskListEntry::header(QStringLiteral("Tasks"), TaskListEntry::HeaderStyle::inbox));
            break;
        case SearchEntry::Kind::notesHeader:
            entries.append(TaskListEntry::header(QStringLiteral("Notes"), TaskListEntry::HeaderStyle::inbox));
            break;
        // The model fills task for this kind and note for noteRow, so each is dereferenced
        // unchecked in its own case.
        case SearchEntry::Kind::taskRow: entries.append(TaskListEntry::row(*e.task, false)); break;
        // The hash of title and body changes the key even when an edit leaves updatedAt as it was.
        // The line break between the two keeps "ab" with "c" apart from "a" with "bc".
        case SearchEntry::Kind::noteRow:
            // A changed note gets a new key, so its card is drawn afresh.
            entries.append(
                TaskListEntry::piece(TaskListEntry::Kind::custom,
                                     QStringLiteral("note:%1:%2").arg(e.note->id).arg(e.note->updatedAt.micros) +
                                         QString::number(qHash(e.note->title + u'\n' + e.note->body))));
            break;
        }
    }
    // Added after results and not on its own, so an empty search leaves the list truly empty.
    if (!entries.isEmpty())
        entries.append(TaskListEntry::spacer(QStringLiteral("spacer:end"), 8));
    m_results->setEntries(std::move(entries));
}

// Sets everything whose colour is stored in a widget: icons, style sheets and label palettes.
// These don't follow a change of mode by themselves, so it must run again at each one. Pixmaps are
// made for the pixel ratio read here.
void SearchView::applyColors()
{
    const AppTheme theme = environmentTheme(this);
    const AppearanceMode mode = environmentAppearanceMode(this);
    const TodayColors c = TodayColors::of(theme, mode);
    const qreal dpr = devicePixelRatioF();
    m_glyph->setPixmap(IconProvider::shared().pixmap(u"magnifyingglass", c.muted, 15, dpr));
    m_close->setIcon(QIcon(IconProvider::shared().pixmap(u"xmark.circle.fill", c.muted, 17, dpr)));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_noticeGlyph->setPixmap(IconProvider::shared().pixmap(u"magnifyingglass", c.muted, 32, dpr));
    // The box's rule is tied to its object name; without the selector its border and background
    // would also reach the glyph and the buttons inside.
    m_fieldBox->setStyleSheet(
        QStringLiteral("#search_fieldBox { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       " QLineEdit { background: transparent; border: none; color: %3; font-size: 14px; }")
            .arg(cssColor(c.card), cssColor(c.cardBorder), cssColor(c.primary)));
    const auto ink = [](QLabel* l, const QColor& col) {
        // Starts from the label's present palette, so its other colours stay as they are.
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, col);
        l->setPalette(p);
    };
    ink(m_noticeText, c.dimmed);
    ink(m_title, c.primary);
    // Medium mode uses white in place of the accent for Done; dark and light use the accent.
    const QColor done = mode == AppearanceMode::medium ? QColor(Qt::white) : c.accent;
    m_done->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1;"
                                         " font-size: 14px; font-weight: 600; padding: 4px 8px; }")
                              .arg(cssColor(done)));
    update();
}

void SearchView::paintEvent(QPaintEvent*)
{
    // Read at each paint, so the repaint that follows an environment change needs no kept colour.
    // The flat fill is the lower colour of the mode's gradient, the same value as the second of
    // backgroundColors().
    const ThemePalette& pal = mk::palette(environmentTheme(this));
    const AppearanceMode mode = environmentAppearanceMode(this);
    const QColor fill = mode == AppearanceMode::dark     ? colorFromHex(pal.darkBottom)
                        : mode == AppearanceMode::medium ? colorFromHex(pal.mediumBottom)
                                                         : colorFromHex(pal.lightBottom);
    QPainter(this).fillRect(rect(), fill);
}

bool SearchView::event(QEvent* event)
{
    // The event type is registered at run time, so it is compared here and can't be a case label.
    // The event still goes on to QDialog afterwards.
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QDialog::event(event);
}

} // namespace mk
