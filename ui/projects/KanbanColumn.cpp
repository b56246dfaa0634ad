/*
 * Shows a titled list of cards, lets the user rename or delete the column, and moves tasks between
 * columns by drag and drop. Cards come in through setCards and are built by makeCard when the list
 * asks for them; the column watches their mouse events to start drags. A drag carries the task's
 * id as text, which dropEvent of the receiving column hands to onDrop. The column changes no task
 * itself: edits leave through the callbacks, and results come back through setTitle and setCards.
 */
#include "ui/projects/KanbanColumn.h"

#include "ui/components/TaskRowStore.h"

#include "platform/TextUtil.h"
#include "platform/WindowSystem.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/components/PaintCache.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/TaskListView.h"
#include "ui/components/TaskTitleText.h"
#include "ui/projects/KanbanCard.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace {

constexpr int kRadius = 16;
// Marks the count's capsule for the header's style sheet.
constexpr char kCountProperty[] = "kanbanColumnCount";
constexpr int kPreviewWidth = 200;

QFont headerFont()
{
    QFont font = pixelFont(14, QFont::DemiBold);
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

// One sheet on the header styles all of its parts: each sheet set costs a
// parse and a restyle, and a board sets them for every column it opens.
QString headerSheet(const ColorRoles& roles)
{
    // Colours are written with their alpha, since several of them may be translucent. The property
    // selector limits the capsule look to the count, leaving a plain title label untouched.
    return QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }"
                          " QLineEdit { background: transparent; border: none; color: %2; }"
                          " QLabel[%3=\"true\"] { background: %4; color: %5; border-radius: 9px; padding: 2px 6px; }"
                          " QToolButton { border: none; } QToolButton::menu-indicator { image: none; }")
        .arg(roles.quietText().name(QColor::HexArgb), roles.primaryText().name(QColor::HexArgb),
             QLatin1StringView(kCountProperty), roles.cardFill().name(QColor::HexArgb),
             roles.secondaryText().name(QColor::HexArgb));
}

} // namespace

// A two percent tint, black in light mode and white in dark. KanbanCard also uses it to work out
// which colour lies behind its checkbox.
QColor KanbanColumn::background(AppearanceMode mode)
{
    return ColorRoles::withOpacity(mode == AppearanceMode::light ? Qt::black : Qt::white, 0.02);
}

KanbanColumn::KanbanColumn(const TaskRowServices& services, QString title, QString columnKey, Callbacks callbacks,
                           QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_title(std::move(title)),
      m_columnKey(std::move(columnKey)),
      m_callbacks(std::move(callbacks))
{
    // The layout's margins take kInset on each side, so the contents keep exactly kWidth.
    setFixedWidth(kWidth + 2 * kInset);
    setAcceptDrops(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kInset, kInset, kInset, kInset);
    outer->setSpacing(8);

    auto* header = m_header = new QWidget(this);
    // Set before its parts exist, which then take it as they are made.
    header->setStyleSheet(headerSheet(ColorRoles::of(this)));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 8, 6);
    // Either the button or the label is created, depending on whether renaming is offered. Code
    // that touches the title has to check both pointers.
    if (m_callbacks.onRename) {
        // A button reads an ampersand as a shortcut mark, so the title is converted here and again
        // in setTitle. The plain text label takes it as it is.
        m_titleButton = new QPushButton(literalMnemonicText(m_title), header);
        m_titleButton->setFlat(true);
        m_titleButton->setFont(headerFont());
        InteractiveButtonStyle::apply(m_titleButton);
        connect(m_titleButton, &QPushButton::clicked, this, &KanbanColumn::startRename);
        row->addWidget(m_titleButton);
    } else {
        m_titleLabel = new QLabel(m_title, header);
        m_titleLabel->setTextFormat(Qt::PlainText);
        m_titleLabel->setFont(headerFont());
        row->addWidget(m_titleLabel);
    }
    m_field = identified(new QLineEdit(header), kRenameFieldIdentifier, tr("Column name"));
    m_field->setPlaceholderText(tr("Column name"));
    m_field->setFont(headerFont());
    m_field->setFrame(false);
    m_field->hide();
    connect(m_field, &QLineEdit::returnPressed, this, &KanbanColumn::commitRename);
    row->addWidget(m_field, 1);

    m_count = new QLabel(header);
    // Set while the label is new: Qt does not restyle a widget by itself when a property used in a
    // selector changes later.
    m_count->setProperty(kCountProperty, true);
    m_count->setTextFormat(Qt::PlainText);
    QFont countFont;
    countFont.setPixelSize(12);
    countFont.setWeight(QFont::Medium);
    m_count->setFont(countFont);
    row->addWidget(m_count);
    row->addStretch(1);

    // Icons alone: heard by what they do, the options naming their column.
    m_options = identified(new QToolButton(header), kMenuIdentifier, optionsName(m_title));
    m_options->setFixedSize(24, 24);
    m_options->setAutoRaise(true);
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_options);
    // Built when it opens (or is asked for): a board opens many columns
    // whose menus are never looked at, and their icons are drawn anew.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { optionsMenu(); });
    m_options->setMenu(m_menu);
    row->addWidget(m_options);

    m_confirm = identified(new QToolButton(header), kConfirmIdentifier, tr("Save Column Name"));
    m_confirm->setAutoRaise(true);
    m_confirm->setFixedSize(24, 24);
    m_confirm->hide();
    connect(m_confirm, &QToolButton::clicked, this, &KanbanColumn::commitRename);
    row->addWidget(m_confirm);
    outer->addWidget(header);

    m_list = new TaskListView(m_services, this);
    // The list decides when a card is needed; makeCard gives each one its callbacks and the drag
    // watcher.
    m_list->setPieceFactory([this](const TaskListEntry& entry, QWidget* p) { return makeCard(entry, p); });
    outer->addWidget(m_list, 1);

    applyLook();
    // Gives the count its first text, a zero, before any tasks arrive.
    setCards({});
}

QString KanbanColumn::optionsName(const QString& title)
{
    return tr("Options for %1").arg(title);
}

// Leaves the edit field alone, so a title arriving during a rename does not overwrite what the
// user is typing.
void KanbanColumn::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    m_options->setAccessibleName(optionsName(title));
    if (m_titleButton)
        m_titleButton->setText(literalMnemonicText(title));
    if (m_titleLabel)
        m_titleLabel->setText(title);
}

// The diff must describe the step from the entries now in the list to the new ones. The count is
// read after the list has changed.
void KanbanColumn::setCards(QList<TaskListEntry> cards, const TaskListDiff& diff)
{
    m_list->setEntries(std::move(cards), diff);
    m_count->setText(QLocale().toString(qint64(count())));
    // The menu's delete entry depends on the count. A menu built at 3 cards has the disabled hint,
    // so when the count drops to 0 it must be rebuilt to offer deletion.
    if (m_menuCount != count())
        m_menuStale = true;
}

void KanbanColumn::setCards(QList<TaskListEntry> cards)
{
    // Worked out before the call below, while the list still holds the old entries and cards has
    // not been moved from.
    const TaskListDiff diff = TaskListDiff::between(m_list->entries(), cards);
    setCards(std::move(cards), diff);
}

int KanbanColumn::count() const
{
    return m_list->entryCount();
}

KanbanCard* KanbanColumn::cardFor(const QString& taskId) const
{
    return qobject_cast<KanbanCard*>(m_list->widgetFor(taskId));
}

QWidget* KanbanColumn::makeCard(const TaskListEntry& entry, QWidget* parent)
{
    auto* card = new KanbanCard(m_services, parent);
    // Both callbacks keep their own copy of the task, so they report it as it was when the card
    // was made.
    const MKTask task = entry.task;
    card->setTask(
        task,
        [this, task] {
            if (m_callbacks.onToggle)
                m_callbacks.onToggle(task);
        },
        [this, task] {
            if (m_callbacks.onTap)
                m_callbacks.onTap(task);
        });
    // The column sees the card's mouse events first and can turn a press and move into a drag,
    // while plain clicks pass on to the card.
    card->installEventFilter(this);
    return card;
}

// Rebuilds on demand, both when the menu is about to show and when a caller asks for it, so the
// actions match the current count and look.
QMenu* KanbanColumn::optionsMenu() const
{
    if (m_menuStale)
        const_cast<KanbanColumn*>(this)->rebuildMenu();
    return m_menu;
}

void KanbanColumn::rebuildMenu()
{
    m_menuStale = false;
    m_menuCount = count();
    // Clearing deletes the actions the menu owns, so a pointer to an action must not be kept
    // across a rebuild.
    m_menu->clear();
    const IconProvider& icons = IconProvider::shared();
    if (m_callbacks.onRename) {
        QAction* rename = m_menu->addAction(icons.menuIcon(m_menu, u"pencil"), tr("Rename"));
        rename->setObjectName(kRenameIdentifier);
        connect(rename, &QAction::triggered, this, &KanbanColumn::startRename);
    }
    if (m_callbacks.onDelete) {
        // An empty column can be deleted. One with 3 cards shows a disabled "Move tasks first (3)"
        // instead. Without onDelete neither entry appears.
        if (m_menuCount == 0) {
            QAction* remove = m_menu->addAction(icons.menuIcon(m_menu, u"trash", ColorRoles::systemRed()),
                                                tr("Delete Column"));
            remove->setObjectName(kDeleteIdentifier);
            connect(remove, &QAction::triggered, this, [this] {
                if (m_callbacks.onDelete)
                    m_callbacks.onDelete();
            });
        } else {
            QAction* guard = m_menu->addAction(
                icons.menuIcon(m_menu, u"exclamationmark.triangle", ColorRoles::systemRed()),
                tr("Move tasks first (%1)").arg(QLocale().toString(qint64(m_menuCount))));
            guard->setEnabled(false);
        }
    }
}

QString KanbanColumn::editText() const
{
    return m_field->text();
}

// The field is filled with the current title and shown before it takes the focus, so the focus
// moves at once. With everything selected, typing replaces the old name.
void KanbanColumn::startRename()
{
    m_field->setText(m_title);
    m_editing = true;
    showMode();
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

void KanbanColumn::commitRename()
{
    // Return and the confirm button both lead here; once the first has ended the edit, a second
    // call does nothing.
    if (!m_editing)
        return;
    // Trimmed before comparing: " Done " in a column titled "Done" counts as unchanged, and a name
    // of blanks ends the edit without a callback. m_title stays as it is until setTitle brings the
    // new name.
    const QString name = TextUtil::trimmedWhitespaces(m_field->text());
    m_editing = false;
    showMode();
    // The board may rebuild its columns while handling the name; this
    // column is deleted later, never under our feet.
    if (!name.isEmpty() && name != m_title && m_callbacks.onRename)
        m_callbacks.onRename(name);
}

// Derives the header's visible parts from m_editing alone, so set the flag first and then call
// this. The count stays visible in both modes.
void KanbanColumn::showMode()
{
    if (m_titleButton)
        m_titleButton->setVisible(!m_editing);
    if (m_titleLabel)
        m_titleLabel->setVisible(!m_editing);
    m_field->setVisible(m_editing);
    m_count->setVisible(true);
    m_options->setVisible(!m_editing);
    m_confirm->setVisible(m_editing);
    if (!m_editing)
        m_field->clearFocus();
}

void KanbanColumn::applyLook()
{
    const ColorRoles roles = ColorRoles::of(this);
    if (m_titleLabel)
        ColorRoles::setTextColor(m_titleLabel, roles.quietText());
    const QColor countText = roles.secondaryText();
    const QString sheet = headerSheet(roles);
    // Setting a sheet restyles the whole header even if the text is the same, so an equal one is
    // skipped. This already saves a pass in the constructor, which has set the sheet before.
    if (m_header->styleSheet() != sheet)
        m_header->setStyleSheet(sheet);
    const IconProvider& icons = IconProvider::shared();
    m_options->setIcon(icons.icon(u"ellipsis", countText, 12));
    m_options->setIconSize({12, 12});
    m_confirm->setIcon(icons.icon(u"checkmark.circle.fill", roles.accentMark(), 16));
    m_confirm->setIconSize({16, 16});
    // The menu's icons are drawn for the current look, so they are made again at the next opening.
    m_menuStale = true;
}

bool KanbanColumn::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType()) {
        applyLook();
        update();
    }
    return QWidget::event(event);
}

void KanbanColumn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The columns of a board share one size, and a rounded shape as tall as
    // the board costs more to fill than the cards in it: it is drawn once
    // per size and colour, then copied.
    const QColor fill = background(environmentAppearanceMode(this));
    paintThroughCache(p, QPoint(0, 0), size(), QStringLiteral("kanban-column:") + QString::number(fill.rgba64(), 16),
                      [&](QPainter& into) {
                          into.setRenderHint(QPainter::Antialiasing);
                          into.setPen(Qt::NoPen);
                          into.setBrush(fill);
                          into.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
                      });
}

// Plain text with the bare task id, the form dropEvent reads back. The caller owns the result
// until it is passed to a QDrag.
QMimeData* KanbanColumn::dragData(const MKTask& task)
{
    auto* data = new QMimeData;
    data->setText(task.id);
    return data;
}

// The title is wrapped at 176, the preview width less 12 on each side. If it is 36 high, the
// picture is 200 by 60 in logical units, and 400 by 120 pixels on a screen with ratio 2.
QPixmap KanbanColumn::dragPreview(const MKTask& task, bool translucent) const
{
    TaskTitleText title;
    const QFont font = pixelFont(14, QFont::Medium);
    const QColor label = ColorRoles::of(this).primaryText();
    title.setContent(task.title, font, label, label, false, false);
    const int textWidth = kPreviewWidth - 2 * 12;
    const int textHeight = title.heightForWidth(textWidth);
    title.resize(textWidth, textHeight);
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(QSize(kPreviewWidth, textHeight + 2 * 12) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF card(0, 0, kPreviewWidth, textHeight + 2 * 12);
    if (!translucent) {
        // What a compositor would show: the screen's background under the
        // grey card, the whole at 80 %. Without one a drag image has no
        // see-through pixels, so the corners take the screen's colour too
        // rather than the window system's white.
        p.setBrush(ColorRoles::of(this).flatBackground());
        p.drawRect(card);
    }
    p.setOpacity(0.8);
    p.setBrush(ColorRoles::withOpacity(Qt::gray, 0.2));
    p.drawRoundedRect(card, 12, 12);
    // Only the child flag is passed, so the title widget's own window background is not painted
    // over the card.
    title.render(&p, QPoint(12, 12), QRegion(), QWidget::DrawChildren);
    return pixmap;
}

// A left press is remembered but still passed on, so the card can treat it as a click. A move
// becomes a drag once the distance is reached: with Qt's default of 10, going 6 across and 5 down
// gives 11 and is enough.
bool KanbanColumn::eventFilter(QObject* watched, QEvent* event)
{
    auto* card = qobject_cast<KanbanCard*>(watched);
    if (!card)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            m_pressedCard = card;
            m_pressPos = press->position().toPoint();
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        if (m_pressedCard == card && (move->buttons() & Qt::LeftButton) &&
            (move->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            // Forgotten before the drag runs, so further moves of the same press neither start a
            // second drag nor repeat the rights check.
            m_pressedCard.clear();
            // A card moves between columns only where its task may be edited.
            if (!taskRightsOf(card->task(), m_services.store).edit)
                return true;
            startDrag(card);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressedCard.clear();
    }
    return QWidget::eventFilter(watched, event);
}

void KanbanColumn::startDrag(KanbanCard* card)
{
    // Owned by the column: the card may be gone once the drop is handled.
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(dragData(card->task()));
    const QPixmap preview = dragPreview(card->task(), windowSystemShowsTranslucency());
    drag->setPixmap(preview);
    // Uses the logical size, not the pixels: a 400 pixel wide preview at ratio 2 is 200 wide, so
    // the pointer holds it at 100, in the middle, and 12 below its top.
    drag->setHotSpot(QPoint(int(preview.deviceIndependentSize().width() / 2), 12));
    // Blocks until the drag ends, and the drop may have replaced the cards by then, so the card
    // must not be used after this line. The result is not needed: the receiving column reports the
    // move through onDrop.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void KanbanColumn::dragEnterEvent(QDragEnterEvent* event)
{
    // Any text is welcome while hovering; which part of it counts is settled in dropEvent.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void KanbanColumn::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void KanbanColumn::dropEvent(QDropEvent* event)
{
    const QMimeData* dropped = event->mimeData();
    // Several dragged texts arrive one per line; the first one counts.
    QString first;
    // "a\r\nb" gives "a": the first line is cut at the line feed and the carriage return left at
    // its end is removed. Text that starts with a line break gives an empty first line and is
    // refused.
    if (dropped && dropped->hasText())
        first = dropped->text().section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
    if (first.isEmpty()) {
        event->ignore();
        return;
    }
    // Accepted before the callback, since onDrop may rework the board.
    event->acceptProposedAction();
    if (m_callbacks.onDrop)
        m_callbacks.onDrop(first);
}

} // namespace mk
