#include "ui/notes/MacNotesView.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/NoteRow.h"
#include "ui/components/PixelFont.h"
#include "ui/components/ScreenTitleHeader.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TaskListView.h"
#include "ui/notes/NoteEditSheet.h"
#include "ui/notes/NotesScreenModel.h"
#include "ui/notes/NotesStore.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

const QString kEmptyKey = QStringLiteral("notes:empty");
const QString kNewNoteKey = QStringLiteral("notes:new");
const QString kNoteKeyPrefix = QStringLiteral("note:");

// A changed note gets a new key, so its card is drawn afresh.
QString keyFor(const MKNote& n)
{
    return kNoteKeyPrefix + n.id + u':' + QString::number(n.updatedAt.micros) + u':' +
           QString::number(qHash(n.title + u'\n' + n.body));
}

// "No notes yet": symbol, title and hint, centred.
class EmptyState : public QWidget {
public:
    explicit EmptyState(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("macNotes_emptyState"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(16, 60, 16, 0);
        v->setSpacing(16);
        m_symbol = new QLabel(this);
        m_symbol->setAlignment(Qt::AlignCenter);
        m_title = new QLabel(QStringLiteral("No notes yet"), this);
        m_title->setFont(pixelFont(m_title->font(), 20, QFont::DemiBold));
        m_title->setAlignment(Qt::AlignCenter);
        m_hint = new QLabel(QStringLiteral("Click the button below to add a note."), this);
        m_hint->setFont(pixelFont(m_hint->font(), 16));
        m_hint->setAlignment(Qt::AlignCenter);
        m_hint->setWordWrap(true);
        v->addWidget(m_symbol);
        v->addWidget(m_title);
        v->addWidget(m_hint);
        applyColors();
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == environmentChangeEventType())
            applyColors();
        return QWidget::event(e);
    }

private:
    void applyColors()
    {
        const ColorRoles c = ColorRoles::of(this);
        const QColor symbol = c.mode() == AppearanceMode::medium ? ColorRoles::withOpacity(Qt::white, 0.6)
                                                                 : c.accent(0.6);
        m_symbol->setPixmap(IconProvider::shared().pixmap(u"doc.text", symbol, 48, devicePixelRatioF()));
        ColorRoles::setTextColor(m_title, c.primaryText());
        ColorRoles::setTextColor(m_hint, c.quietText());
    }
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_hint;
};

// "New Note": symbol and text at the leading edge, no frame of its own.
class NewNoteButton : public QPushButton {
public:
    explicit NewNoteButton(QWidget* parent) : QPushButton(parent)
    {
        // Painted: heard by the words it draws.
        identified(this, QStringLiteral("macNotes_button_newNote"), QStringLiteral("New Note"));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(pixelFont(font(), 16, QFont::Medium));
        setFixedHeight(14 + 22 + 14);
    }
    QSize sizeHint() const override { return {200, 14 + 22 + 14}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorRoles c = ColorRoles::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor mark = c.accentMark();
        const QRect r = rect().adjusted(16, 0, -16, 0);
        const QPixmap icon = IconProvider::shared().pixmap(u"plus.circle.fill", mark, 20, devicePixelRatioF());
        p.drawPixmap(r.left(), r.center().y() - 10, icon);
        p.setPen(mark);
        p.setFont(font());
        p.drawText(QRect(r.left() + 20 + 12, r.top(), r.width() - 32, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("New Note"));
    }
    bool event(QEvent* e) override
    {
        if (e->type() == environmentChangeEventType())
            update();
        return QPushButton::event(e);
    }
};

// Lets a piece report the height its layout needs at a width.
class Inset : public QWidget {
public:
    Inset(QWidget* child, QMargins margins, QWidget* parent) : QWidget(parent)
    {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(margins);
        v->addWidget(child);
    }
};

} // namespace

MacNotesView::MacNotesView(const TaskRowServices& services, ConfirmationPresenter* confirmations, QWidget* parent)
    : QWidget(parent), m_services(services), m_confirmations(confirmations)
{
    Q_ASSERT(services.store);
    setObjectName(QStringLiteral("macNotes_screen"));
    m_model = new NotesScreenModel(*new FirestoreNotesStore(*services.store, this), this);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const ScreenTitleHeader header = makeScreenTitleHeader(QStringLiteral("Notes"), QStringLiteral("macNotes_title"),
                                                           this);
    m_title = header.title;
    v->addWidget(header.bar);

    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    m_list = new TaskListView(services, this);
    m_list->setObjectName(QStringLiteral("macNotes_list"));
    m_list->setMaximumWidth(kMaxColumnWidth);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setPieceFactory([this](const TaskListEntry& e, QWidget* p) { return buildPiece(e.key, p); });
    centre->addWidget(m_list, 1);
    v->addLayout(centre, 1);

    connect(m_model, &NotesScreenModel::notesChanged, this, &MacNotesView::refresh);
    refresh();
    applyColors();
}

MacNotesView::~MacNotesView() = default;

void MacNotesView::refresh()
{
    m_notes = m_model->unfiledNotes();
    QList<TaskListEntry> entries;
    entries.reserve(m_notes.size() + 3);
    entries.append(TaskListEntry::spacer(QStringLiteral("notes:top"), 8));
    if (m_notes.isEmpty())
        entries.append(TaskListEntry::piece(TaskListEntry::Kind::zeroScreen, kEmptyKey));
    for (const MKNote& n : m_notes)
        entries.append(TaskListEntry::piece(TaskListEntry::Kind::custom, keyFor(n)));
    entries.append(TaskListEntry::piece(TaskListEntry::Kind::custom, kNewNoteKey));
    entries.append(TaskListEntry::spacer(QStringLiteral("notes:bottom"), 60));
    m_list->setEntries(std::move(entries));
}

QWidget* MacNotesView::buildPiece(const QString& key, QWidget* parent)
{
    if (key == kEmptyKey)
        return new EmptyState(parent);
    if (key == kNewNoteKey) {
        auto* button = new NewNoteButton(nullptr);
        connect(button, &QPushButton::clicked, this, &MacNotesView::openNewNote);
        return new Inset(button, QMargins(16, 8, 16, 0), parent);
    }
    const QString id = key.section(u':', 1, 1);
    for (const MKNote& n : m_notes) {
        if (n.id != id)
            continue;
        QPointer<MacNotesView> self(this);
        auto* row = new NoteRow(n, {}, nullptr);
        row->setOnTap([self, row] {
            if (self)
                self->openNote(row->note());
        });
        return new Inset(row, QMargins(16, 4, 16, 4), parent);
    }
    return nullptr;
}

void MacNotesView::openNote(const MKNote& note)
{
    present(note, note.projectId);
}

void MacNotesView::openNewNote()
{
    present(std::nullopt, std::nullopt);
}

void MacNotesView::present(std::optional<MKNote> note, std::optional<QString> projectId)
{
    NoteEditSheet::Services s{m_services.store, m_services.clock, m_confirmations};
    auto* sheet = new NoteEditSheet(s, std::move(note), std::move(projectId), window());
    SheetPresenter& presenter = SheetPresenter::orWindowModal(m_services.sheets);
    presenter.presentSheet(sheet, window());
}

bool MacNotesView::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

void MacNotesView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ColorRoles::of(this).flatBackground());
}

void MacNotesView::applyColors()
{
    ColorRoles::setTextColor(m_title, ColorRoles::of(this).accentMark());
    update();
}

} // namespace mk
