#include "ui/inputbar/TaskInputBar.h"

#include "platform/Settings.h"

#include "ui/components/IconProvider.h"
#include "ui/components/LengthLimit.h"
#include "ui/components/NLChip.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/inputbar/FieldBox.h"
#include "ui/theme/CssRgba.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/InputBarColors.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace mk {

namespace colors = inputBarColors;

namespace {

// A glyph alone: heard as `spokenName`.
QToolButton* glyphButton(QWidget* parent, const QString& spokenName)
{
    auto* b = new QToolButton(parent);
    b->setAccessibleName(spokenName);
    b->setAutoRaise(true);
    // Reached by Tab beside the field; a click leaves the keyboard in it.
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0;}"));
    return b;
}

// A one-row horizontal scroller as tall as its row wants to be, asked afresh
// at every layout pass (styled pills know their size only once polished).
class StripArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), rowHeight()}; }
    QSize minimumSizeHint() const override { return {0, rowHeight()}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    int rowHeight() const { return widget() ? widget()->sizeHint().height() : 0; }
};

QScrollArea* horizontalStrip(QWidget* parent, QWidget** row, int spacing, QMargins margins)
{
    auto* area = new StripArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    *row = new QWidget;
    auto* layout = new QHBoxLayout(*row);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    layout->addStretch();
    area->setWidget(*row);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click on a chip or a pill leaves the keyboard in the field.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

// Takes the widgets out of a strip's row, leaving its closing stretch.
template <typename W>
QList<W*> takeStrip(QWidget* row)
{
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    QList<W*> out;
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(0);
        if (auto* w = qobject_cast<W*>(item->widget()))
            out.append(w);
        delete item;
    }
    return out;
}

// A chip or pill may be the very widget a click or a focus change is being
// delivered to when the bar refreshes: it leaves the screen now and is
// deleted once the event loop is back.
void retire(QWidget* w)
{
    w->hide();
    w->deleteLater();
}

bool sameChip(const NLChipInfo& a, const NLChipInfo& b)
{
    return a.emoji == b.emoji && a.label == b.label && a.category == b.category && a.matchedText == b.matchedText;
}

// A painted row: the input row's background colour. Every key repaints the
// field inside it; a colour that hides what lies beneath makes the row
// opaque, so that repaint starts here instead of drawing the bar's gradient
// and every widget above it first.
class FilledRow : public QWidget {
public:
    using QWidget::QWidget;
    void setFill(QColor fill)
    {
        m_fill = fill;
        setAttribute(Qt::WA_OpaquePaintEvent, fill.alpha() == 255);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill);
    }

private:
    QColor m_fill;
};

} // namespace

TaskInputBar::TaskInputBar(InputBarModel::Services services, std::optional<QString> projectId,
                           InputBarModel::OnTaskAdded onTaskAdded, QWidget* parent)
    : QWidget(parent), m_model(new InputBarModel(services, std::move(projectId), std::move(onTaskAdded), this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_separator = new QWidget(m_content);
    m_separator->setFixedHeight(1);
    m_separator->setAttribute(Qt::WA_StyledBackground);
    stack->addWidget(m_separator);

    m_pickerArea = horizontalStrip(m_content, &m_pickerRow, 8, {16, 8, 16, 8});
    stack->addWidget(m_pickerArea);

    m_toast = new QWidget(m_content);
    m_toast->setAttribute(Qt::WA_StyledBackground);
    m_toast->setObjectName(QStringLiteral("inputBarToast"));
    {
        auto* row = new QHBoxLayout(m_toast);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(8);
        m_toastIcon = new QLabel(m_toast);
        m_toastText = new QLabel(QStringLiteral("Added to Inbox"), m_toast);
        m_toastText->setTextFormat(Qt::PlainText);
        m_toastText->setFont(pixelFont(m_toastText->font(), 13, QFont::Medium));
        m_toastClose = glyphButton(m_toast, QStringLiteral("Dismiss"));
        row->addWidget(m_toastIcon);
        row->addWidget(m_toastText);
        row->addStretch();
        row->addWidget(m_toastClose);
        connect(m_toastClose, &QToolButton::clicked, m_model, &InputBarModel::hideInboxToast);
    }
    stack->addWidget(m_toast);

    m_chipArea = horizontalStrip(m_content, &m_chipRow, 6, {16, 6, 16, 6});
    stack->addWidget(m_chipArea);

    m_projectChipRow = new QWidget(m_content);
    {
        auto* rowLayout = new QHBoxLayout(m_projectChipRow);
        rowLayout->setContentsMargins(16, 4, 16, 0);
        m_projectChip = new QWidget(m_projectChipRow);
        m_projectChip->setAttribute(Qt::WA_StyledBackground);
        m_projectChip->setObjectName(QStringLiteral("inputBarProjectChip"));
        auto* chip = new QHBoxLayout(m_projectChip);
        chip->setContentsMargins(10, 4, 10, 4);
        chip->setSpacing(6);
        m_projectChipIcon = new QLabel(m_projectChip);
        m_projectChipName = new QLabel(m_projectChip);
        m_projectChipName->setTextFormat(Qt::PlainText);
        m_projectChipName->setFont(pixelFont(m_projectChipName->font(), 12, QFont::Medium));
        m_projectChipClear = glyphButton(m_projectChip, QStringLiteral("Remove Project"));
        chip->addWidget(m_projectChipIcon);
        chip->addWidget(m_projectChipName);
        chip->addWidget(m_projectChipClear);
        rowLayout->addWidget(m_projectChip);
        rowLayout->addStretch();
        connect(m_projectChipClear, &QToolButton::clicked, m_model,
                [this] { m_model->setSelectedProjectId(std::nullopt); });
    }
    stack->addWidget(m_projectChipRow);

    auto* inputRow = new FilledRow(m_content);
    m_inputRow = inputRow;
    auto* row = new QHBoxLayout(m_inputRow);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);

    m_menuButton = glyphButton(m_inputRow, QStringLiteral("Choose Project"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(m_menuButton->styleSheet() +
                                QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));
    m_menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(m_menu);
    // Filled as it opens, so it lists the projects of that moment and is
    // never rebuilt under an entry being chosen.
    connect(m_menu, &QMenu::aboutToShow, this, &TaskInputBar::fillMenu);
    m_menuButton->setVisible(!m_model->projectId());
    row->addWidget(m_menuButton);

    m_fieldBox = new FieldBox(m_inputRow);
    auto* box = new QHBoxLayout(m_fieldBox);
    box->setContentsMargins(14 + 3, 10 + 3, 14 + 3, 10 + 3);
    m_field = new QLineEdit(m_fieldBox);
    lengthLimit::sayWhenCut(m_field, QStringLiteral("A task title"));
    m_field->setPlaceholderText(QStringLiteral("Add a task..."));
    m_field->setAccessibleName(QStringLiteral("Add a task"));
    m_field->setFrame(false);
    QFont fieldFont = m_field->font();
    fieldFont.setPixelSize(16);
    m_field->setFont(fieldFont);
    m_field->installEventFilter(this);
    m_clear = glyphButton(m_fieldBox, QStringLiteral("Clear"));
    box->addWidget(m_field);
    box->addWidget(m_clear);
    row->addWidget(m_fieldBox, 1);

    m_send = glyphButton(m_inputRow, QStringLiteral("Add Task"));
    m_send->setIconSize({32, 32});
    row->addWidget(m_send);
    stack->addWidget(m_inputRow);

    connect(m_field, &QLineEdit::textChanged, m_model, &InputBarModel::setText);
    connect(m_field, &QLineEdit::returnPressed, m_model, &InputBarModel::addTask);
    connect(m_send, &QToolButton::clicked, m_model, &InputBarModel::addTask);
    connect(m_clear, &QToolButton::clicked, m_model, &InputBarModel::clear);
    connect(m_model, &InputBarModel::changed, this, &TaskInputBar::refresh);
    connect(m_model, &InputBarModel::focusRequested, this, [this](bool focused) {
        if (focused)
            m_field->setFocus(Qt::OtherFocusReason);
        else
            m_field->clearFocus();
    });
    m_settings = services.settings ? services.settings : &Settings::standard();
    refresh();
}

void TaskInputBar::keepDraftUnder(const SettingKey<QString>& key)
{
    if (key.name.isEmpty() || !m_draftKey.isEmpty())
        return;
    m_draftKey = key.name;
    // Put back once: the bar stores whatever the field holds when it goes.
    if (const QString draft = m_settings->get(key); !draft.isEmpty()) {
        m_field->setText(draft);
        m_settings->remove(key);
    }
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TaskInputBar::storeDraft);
}

TaskInputBar::~TaskInputBar()
{
    // The screen that holds the bar goes when the user switches sections.
    storeDraft();
}

void TaskInputBar::storeDraft()
{
    if (m_draftKey.isEmpty())
        return;
    if (m_field->text().trimmed().isEmpty())
        m_settings->remove(m_draftKey);
    else
        m_settings->set(m_draftKey, m_field->text());
}

void TaskInputBar::refresh()
{
    const bool visible = m_model->canAddToCurrentProject();
    m_content->setVisible(visible);
    if (!visible)
        return;
    if (m_field->text() != m_model->text())
        m_field->setText(m_model->text());

    // Read once for the whole refresh: each read climbs the widget tree.
    const AppTheme theme = environmentTheme(this);
    const AppearanceMode mode = environmentAppearanceMode(this);
    if (m_model->showingProjectTagPicker())
        updatePicker(theme);
    m_pickerArea->setVisible(m_model->showingProjectTagPicker());
    showToast(m_model->inboxToastVisible());
    rebuildChips();

    const std::optional<Project> chosen = m_model->selectedProjectChip();
    if (chosen && m_projectChipColouredFor != m_colouredFor)
        colourProjectChip();
    m_projectChipRow->setVisible(chosen.has_value());
    if (chosen)
        m_projectChipName->setText(m_model->choiceName(*chosen));
    m_clear->setVisible(m_model->isInputFocused());
    m_send->setEnabled(m_model->canSend());
    updateMenuButton(theme, mode);
    applyColours(theme, mode);
    settleLayout();
}

void TaskInputBar::showToast(bool shown)
{
    if (shown && m_toastColouredFor != m_colouredFor)
        colourToast();
    m_toast->setVisible(shown);
}

void TaskInputBar::colourToast()
{
    m_toastColouredFor = m_colouredFor;
    const AppTheme theme = environmentTheme(this);
    const AppearanceMode mode = environmentAppearanceMode(this);
    const IconProvider& icons = IconProvider::shared();
    m_toast->setStyleSheet(QStringLiteral("#inputBarToast{background:%1;}").arg(cssRgba(colors::accent(theme, 0.12))));
    m_toastIcon->setPixmap(icons.pixmap(u"tray.fill", colors::accentGlyph(theme, mode), 13, devicePixelRatioF()));
    m_toastText->setStyleSheet(QStringLiteral("color:%1;").arg(cssRgba(colors::primaryText(mode))));
    m_toastClose->setIcon(icons.icon(u"xmark", colors::secondaryGlyph(mode), 10));
}

void TaskInputBar::colourProjectChip()
{
    m_projectChipColouredFor = m_colouredFor;
    const AppTheme theme = environmentTheme(this);
    const QColor accentGlyph = colors::accentGlyph(theme, environmentAppearanceMode(this));
    m_projectChip->setStyleSheet(QStringLiteral("#inputBarProjectChip{background:%1;border-radius:12px;}")
                                     .arg(cssRgba(colors::accent(theme, 0.12))));
    m_projectChipName->setStyleSheet(QStringLiteral("color:%1;").arg(cssRgba(accentGlyph)));
    m_projectChipClear->setIcon(IconProvider::shared().icon(u"xmark.circle.fill", accentGlyph, 11));
}

void TaskInputBar::settleLayout()
{
    // A row that comes or goes changes the bar's height. Left to the event
    // loop, each layout from the bar up to the window would take a pass of
    // its own, and the window would paint in between: the field squeezed
    // into the bar's old height, then everything again at the new one. Laid
    // out here, from the inside out, the window paints once.
    for (QWidget* w = m_content; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (QLayout* layout = w->layout())
            layout->activate();
    if (const int height = sizeHint().height(); height != m_settledHeight) {
        m_settledHeight = height;
        emit heightSettled();
    }
}

int TaskInputBar::restingHeight() const
{
    if (m_content->isHidden())
        return 0;
    return m_separator->minimumHeight() + m_inputRow->sizeHint().height();
}

void TaskInputBar::preparePills()
{
    if (m_pillsPrepared)
        return;
    m_pillsPrepared = true;
    // The first "#" would make and style a pill for every project while the
    // user waits for the key. Made in the idle moment after the field takes
    // the keyboard, that key only shows them.
    QTimer::singleShot(0, this, [this] {
        if (m_model->showingProjectTagPicker() || !m_model->canAddToCurrentProject())
            return;
        updatePicker(environmentTheme(this));
        for (const Pill& pill : std::as_const(m_pills)) {
            pill.button->ensurePolished();
            pill.button->sizeHint();
        }
    });
}

QToolButton* TaskInputBar::makePill(const QString& objectName)
{
    auto* b = new QToolButton(m_pickerRow);
    // Named before it is first polished, so the row's style sheet finds it.
    b->setObjectName(objectName);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->hide();
    return b;
}

void TaskInputBar::updatePicker(AppTheme theme)
{
    auto* layout = static_cast<QHBoxLayout*>(m_pickerRow->layout());
    const QColor fg = colorFromHex(preferredForegroundHex(mk::palette(theme).accent));
    bool changed = false;

    // One style sheet on the row colours every pill: a sheet of its own on
    // each pill would be parsed again for every pill made.
    if (theme != m_pillTheme) {
        m_pillTheme = theme;
        const QString look = QStringLiteral("QToolButton#%1{background:%2;color:%3;border:none;border-radius:14px;"
                                            "padding:6px 12px;font-size:13px;font-weight:500;}");
        m_pickerRow->setStyleSheet(
            look.arg(QStringLiteral("inputBarProjectPill"), cssRgba(colors::accent(theme)), cssRgba(fg)) +
            look.arg(QStringLiteral("inputBarCreatePill"), cssRgba(colors::accent(theme, 0.7)), cssRgba(fg)));
        for (Pill& pill : m_pills)
            pill.drawn = false;
        if (m_createPill)
            m_createPill->setIcon(IconProvider::shared().icon(u"plus.circle.fill", fg, 11));
        changed = true;
    }

    const QList<Project> projects = m_model->menuProjects();
    QSet<QString> listed;
    for (const Project& p : projects)
        listed.insert(p.id);
    for (auto it = m_pills.begin(); it != m_pills.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        layout->removeWidget(it->button);
        retire(it->button);
        it = m_pills.erase(it);
        changed = true;
    }

    QSet<QString> matching;
    for (const Project& p : m_model->pickerProjects())
        matching.insert(p.id);
    const auto place = [&](QToolButton* b, int index, bool shown) {
        if (layout->indexOf(b) != index) {
            layout->removeWidget(b);
            layout->insertWidget(index, b);
            changed = true;
        }
        if (b->isHidden() == shown) {
            b->setVisible(shown);
            changed = true;
        }
    };
    int index = 0;
    for (const Project& p : projects) {
        Pill& pill = m_pills[p.id];
        if (!pill.button) {
            pill.button = makePill(QStringLiteral("inputBarProjectPill"));
            const QString id = p.id;
            connect(pill.button, &QToolButton::clicked, this, [this, id] {
                const auto it = m_pills.constFind(id);
                if (it == m_pills.constEnd())
                    return;
                QMetaObject::invokeMethod(
                    m_model, [model = m_model, project = it->project] { model->selectProjectTag(project); },
                    Qt::QueuedConnection);
            });
        }
        if (!pill.drawn || pill.project.name != p.name)
            pill.button->setText(literalMnemonicText(p.name));
        if (!pill.drawn || pill.project.icon != p.icon)
            pill.button->setIcon(IconProvider::shared().icon(p.icon.value_or(QStringLiteral("folder.fill")), fg, 11));
        pill.project = p;
        pill.drawn = true;
        place(pill.button, index++, matching.contains(p.id));
    }

    const std::optional<QString> createName = m_model->createPillName();
    if (createName && !m_createPill) {
        m_createPill = makePill(QStringLiteral("inputBarCreatePill"));
        m_createPill->setIcon(IconProvider::shared().icon(u"plus.circle.fill", fg, 11));
        connect(m_createPill, &QToolButton::clicked, this, [this] {
            QMetaObject::invokeMethod(
                m_model, [model = m_model, name = m_createName] { model->createAndSelectProjectTag(name); },
                Qt::QueuedConnection);
        });
    }
    if (createName && *createName != m_createName) {
        m_createName = *createName;
        m_createPill->setText(literalMnemonicText(QStringLiteral("Create \"") + m_createName + QLatin1Char('"')));
        changed = true;
    }
    if (m_createPill)
        place(m_createPill, index, createName.has_value());
    if (changed)
        m_pickerArea->updateGeometry();
}

void TaskInputBar::rebuildChips()
{
    const QList<NLChipInfo> chips = m_model->visibleChips();
    auto* layout = static_cast<QHBoxLayout*>(m_chipRow->layout());
    // Most keystrokes leave the chips as they were: the row is then not laid
    // out again.
    const bool unchanged = layout->count() - 1 == chips.size() && [&] {
        for (qsizetype i = 0; i < chips.size(); ++i) {
            const auto* chip = qobject_cast<NLChip*>(layout->itemAt(int(i))->widget());
            if (!chip || !sameChip(chip->chip(), chips[i]) ||
                chip->isDismissable() != InputBarModel::isDismissable(chips[i]))
                return false;
        }
        return true;
    }();
    if (unchanged) {
        m_chipArea->setVisible(!chips.isEmpty());
        return;
    }
    // Every keystroke parses afresh; a chip for the same phrase stays the
    // same widget, a phrase still being typed ("#Pro" after "#Pr") keeps the
    // chip of its kind, and only chips with nothing left to show go.
    QList<NLChip*> current = takeStrip<NLChip>(m_chipRow);
    const auto dismissFor = [this](const NLChipInfo& info) -> std::function<void()> {
        if (!InputBarModel::isDismissable(info))
            return {};
        return [model = m_model, info] {
            // The chip goes away with the refresh its own click causes.
            QMetaObject::invokeMethod(
                model, [model, info] { model->dismissChip(info); }, Qt::QueuedConnection);
        };
    };
    QList<NLChip*> placed(chips.size(), nullptr);
    for (qsizetype i = 0; i < chips.size(); ++i) {
        const bool dismissable = InputBarModel::isDismissable(chips[i]);
        const auto kept = std::find_if(current.begin(), current.end(), [&](const NLChip* c) {
            return sameChip(c->chip(), chips[i]) && c->isDismissable() == dismissable;
        });
        if (kept != current.end()) {
            placed[i] = *kept;
            current.erase(kept);
        }
    }
    for (qsizetype i = 0; i < chips.size(); ++i) {
        if (placed[i])
            continue;
        const NLChipInfo& info = chips[i];
        const bool dismissable = InputBarModel::isDismissable(info);
        const auto sameKind = std::find_if(current.begin(), current.end(), [&](const NLChip* c) {
            return c->chip().category == info.category && c->isDismissable() == dismissable;
        });
        if (sameKind != current.end()) {
            placed[i] = *sameKind;
            current.erase(sameKind);
            placed[i]->setChip(info, dismissFor(info));
        } else {
            placed[i] = new NLChip(info, dismissFor(info), m_chipRow);
        }
    }
    for (NLChip* chip : std::as_const(placed)) {
        layout->insertWidget(layout->count() - 1, chip);
        // Shown now rather than on the layout's next turn, so the row has its
        // height in the same pass.
        if (chip->isHidden())
            chip->show();
    }
    for (NLChip* gone : std::as_const(current))
        retire(gone);
    m_chipArea->updateGeometry();
    // Shown once it holds its chips: showing it lays its parent out at once.
    m_chipArea->setVisible(!chips.isEmpty());
}

void TaskInputBar::fillMenu()
{
    m_menu->clear();
    const QList<ProjectChoice> choices = m_model->menuChoices();
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const ProjectChoice& choice = choices.at(i);
        QAction* a = m_menu->addAction(IconProvider::shared().menuIcon(m_menu, choice.symbol),
                                       literalMnemonicText(choice.name));
        // The Inbox is no choice to remember: an add without one goes there.
        const std::optional<QString> id = i == 0 ? std::nullopt : choice.projectId;
        connect(a, &QAction::triggered, m_model, [this, id] { m_model->setSelectedProjectId(id); });
    }
}

void TaskInputBar::updateMenuButton(AppTheme theme, AppearanceMode mode)
{
    if (m_model->projectId())
        return;
    const bool chosen = m_model->selectedProjectId().has_value();
    const MenuIconLook iconFor{{theme, mode, devicePixelRatioF()}, chosen};
    if (iconFor == m_menuIconFor)
        return;
    m_menuIconFor = iconFor;
    m_menuButton->setIcon(
        IconProvider::shared().icon(chosen ? u"folder.fill" : u"folder",
                                    chosen ? colors::accentGlyph(theme, mode) : colors::secondaryGlyph(mode), 18));
    m_menuButton->setIconSize({18, 18});
}

void TaskInputBar::applyColours(AppTheme theme, AppearanceMode mode)
{
    const IconProvider& icons = IconProvider::shared();

    // A style sheet set again restyles its widget and everything in it, which
    // costs many times a keystroke: each part is redone only when what its
    // colours come from changed.
    const Look colouredFor{theme, mode, devicePixelRatioF()};
    if (colouredFor != m_colouredFor) {
        m_colouredFor = colouredFor;
        m_chipColouredFor.reset();
        m_fieldLookFor = -1;
        m_sendLookFor = -1;
    } else {
        applyInputColours(theme, mode);
        return;
    }

    m_separator->setStyleSheet(QStringLiteral("background:%1;").arg(cssRgba(colors::separator(mode))));
    const QColor strip = mode == AppearanceMode::light
                             ? QColor(Qt::white)
                             : colors::withOpacity(Qt::white, mode == AppearanceMode::dark ? 0.06 : 0.12);
    m_pickerArea->setStyleSheet(
        QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:%1;}").arg(cssRgba(strip)));
    m_chipArea->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));

    // The toast is coloured as it shows: most bars never show it.
    if (!m_toast->isHidden())
        colourToast();

    // The same for the chosen project's chip, which a project's own bar never
    // shows.
    if (!m_projectChipRow->isHidden())
        colourProjectChip();

    static_cast<FilledRow*>(m_inputRow)->setFill(colors::background(theme, mode));
    m_fieldBox->setBackdrop(colors::background(theme, mode));
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}")
                               .arg(cssRgba(colors::primaryText(mode))));
    m_clear->setIcon(icons.icon(u"xmark.circle.fill", colors::secondaryGlyph(mode), 16));
    applyInputColours(theme, mode);
}

// The colours that follow what is typed and chosen: the chosen project's
// icon, the field's outline and the send button's glyph.
void TaskInputBar::applyInputColours(AppTheme theme, AppearanceMode mode)
{
    const IconProvider& icons = IconProvider::shared();
    const QColor accentGlyph = colors::accentGlyph(theme, mode);
    const std::optional<Project> chosen = m_model->selectedProjectChip();
    const std::optional<QString> chipIcon = chosen ? std::optional(chosen->icon.value_or(QStringLiteral("folder.fill")))
                                                   : std::nullopt;
    if (chipIcon && chipIcon != m_chipColouredFor)
        m_projectChipIcon->setPixmap(icons.pixmap(*chipIcon, accentGlyph, 11, devicePixelRatioF()));
    m_chipColouredFor = chipIcon;
    // Outlined whenever the field has the keyboard, as well as while what is
    // typed shows chips: a field with focus always says so.
    if (const int outlined = m_model->hasNLContent() || m_field->hasFocus(); outlined != m_fieldLookFor) {
        m_fieldLookFor = outlined;
        const QColor boxFill = mode == AppearanceMode::light ? colors::withOpacity(Qt::black, 0.05)
                                                             : colors::withOpacity(Qt::white, 0.08);
        m_fieldBox->setLook(boxFill, outlined ? std::optional(colors::accent(theme, 0.6)) : std::nullopt);
    }
    if (const int canSend = m_model->canSend(); canSend != m_sendLookFor) {
        m_sendLookFor = canSend;
        m_send->setIcon(icons.icon(u"arrow.up.circle.fill", canSend ? accentGlyph : colors::secondaryGlyph(mode), 32));
    }
}

bool TaskInputBar::event(QEvent* event)
{
    // The change reaches every widget below in one sweep; the refresh rebuilds
    // the chips and pills, so it waits until the sweep is over.
    if (event->type() == environmentChangeEventType() && !m_refreshPending) {
        m_refreshPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_refreshPending = false;
                refresh();
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

bool TaskInputBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn) {
            m_model->setInputFocused(true);
            preparePills();
            applyInputColours(environmentTheme(this), environmentAppearanceMode(this));
        } else if (event->type() == QEvent::FocusOut) {
            m_model->setInputFocused(false);
            applyInputColours(environmentTheme(this), environmentAppearanceMode(this));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TaskInputBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->appeared();
}

} // namespace mk
