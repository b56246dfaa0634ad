/*
 * Builds the dialog for choosing where a template's tasks go, plus a centred confirmation row that
 * other code can create too. A click on the Inbox or a project card goes through apply to the
 * model; success reveals the confirmation and schedules the dialog's acceptance, while refusal
 * changes nothing. The project cards are thrown away and rebuilt whenever the model reports
 * changed projects. Colours are applied once at the end of construction and again at each
 * environment change.
 */
#include "ui/templates/ApplyTemplateSheet.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/DelayScheduler.h"
#include "ui/components/IconProvider.h"
#include "ui/components/OptionCard.h"
#include "ui/components/PixelFont.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetFrame.h"
#include "ui/components/SystemColors.h"
#include "ui/templates/ApplyTemplateModel.h"
#include "ui/templates/TemplatesStore.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

QWidget* makeAppliedRow(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    const QColor green = systemColors::green();
    auto* symbol = new QLabel(row);
    // Drawn for the row's device pixel ratio, so the symbol stays sharp on high-density screens.
    symbol->setPixmap(IconProvider::shared().pixmap(u"checkmark.circle.fill", green, 18, row->devicePixelRatioF()));
    auto* label = new QLabel(text, row);
    label->setObjectName(objectName + QStringLiteral("_text"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(label->font(), 15, QFont::Medium));
    ColorRoles::setTextColor(label, green);
    // Equal stretches before and after keep the symbol and its text centred together.
    h->addStretch(1);
    h->addWidget(symbol);
    h->addWidget(label);
    h->addStretch(1);
    return row;
}

ApplyTemplateSheet::ApplyTemplateSheet(FirestoreService& store, DelayScheduler* scheduler, TaskTemplate t,
                                       QWidget* parent)
    : QDialog(parent), m_scheduler(&DelayScheduler::orEventLoop(scheduler))
{
    // The store adapter and the model are both children of the sheet, so Qt deletes them with it
    // and the model's reference to the adapter needs no other owner.
    m_model = new ApplyTemplateModel(*new FirestoreTemplatesStore(store, this), std::move(t), this);
    setWindowTitle(QStringLiteral("Apply Template"));
    m_bar = new SheetBar(QStringLiteral("Apply Template"), QString(), QString(), QStringLiteral("Done"),
                         QStringLiteral("applyTemplate_button_done"), this);
    auto* layout = frameSheet(this, QStringLiteral("applyTemplateSheet"), m_bar, kMinimumSize, kIdealSize,
                              kMaximumSize);
    // Done closes with the rejected result even after a successful apply; the accepted result
    // comes from the delayed close in apply.
    connect(m_bar->primaryButton(), &QPushButton::clicked, this, &QDialog::reject);

    auto* scroll = newSheetScroll(this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 0);
    v->setSpacing(12);
    m_heading = new QLabel(m_model->heading(), content);
    m_heading->setObjectName(QStringLiteral("applyTemplate_heading"));
    // The heading contains the template's name, which must appear literally even when it looks
    // like markup.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    m_heading->setAlignment(Qt::AlignCenter);
    QFont hf = m_heading->font();
    hf.setPixelSize(15);
    m_heading->setFont(hf);
    v->addWidget(m_heading);
    auto* inbox = new OptionCard(QStringLiteral("tray.fill"), QStringLiteral("Inbox"), QString(),
                                 QStringLiteral("applyTemplate_button_inbox"), content);
    // No project id stands for the Inbox; the model works out which project that means.
    connect(inbox, &QAbstractButton::clicked, this, [this] { apply(std::nullopt); });
    v->addWidget(inbox);
    // The project cards get a layout of their own, so a rebuild can empty it without touching the
    // Inbox card above or the confirmation below.
    m_projects = new QVBoxLayout;
    m_projects->setSpacing(12);
    m_projects->setContentsMargins(0, 0, 0, 0);
    v->addLayout(m_projects);
    m_confirmation = makeAppliedRow(QStringLiteral("Tasks added!"), QStringLiteral("applyTemplate_confirmation"),
                                    content);
    m_confirmation->setContentsMargins(0, 8, 0, 0);
    // Stays hidden until an apply succeeds.
    m_confirmation->hide();
    v->addWidget(m_confirmation);
    v->addSpacing(40);
    v->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    connect(m_model, &ApplyTemplateModel::projectsChanged, this, &ApplyTemplateSheet::rebuildProjects);
    // The first fill uses the same path as later changes. It has to follow the addLayout call
    // above, since the cards take their parent widget from the nested layout.
    rebuildProjects();
    applyColors();
}

void ApplyTemplateSheet::rebuildProjects()
{
    // Taking index 0 until nothing is left empties the layout. A layout item does not own its
    // widget, so the card is deleted separately, and first, while the item can still name it.
    while (QLayoutItem* item = m_projects->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Project& p : m_model->availableProjects()) {
        // A nested layout reports the widget of the layout it sits in, so the cards become
        // children of the scrolled content.
        auto* card = new OptionCard(ApplyTemplateModel::iconFor(p), p.name, QString(),
                                    QStringLiteral("applyTemplate_button_project"), m_projects->parentWidget());
        // The click comes long after this loop's temporary project list is gone, so the handler
        // captures its own copy of the id.
        const QString id = p.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] { apply(id); });
        m_projects->addWidget(card);
    }
}

void ApplyTemplateSheet::apply(const std::optional<QString>& projectId)
{
    // A refused apply (the project lost the add right) confirms nothing and
    // keeps the sheet open; the store has said why.
    if (!m_model->apply(projectId))
        return;
    m_confirmation->show();
    // The delay keeps the confirmation visible for a moment before the dialog closes as accepted.
    m_scheduler->after(kCloseDelayMs, this, [this] { accept(); });
}

bool ApplyTemplateSheet::event(QEvent* event)
{
    // The event still goes on to QDialog after recolouring, so the base class handling is not cut
    // off.
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QDialog::event(event);
}

void ApplyTemplateSheet::applyColors()
{
    applySheetPalette(this);
    // The heading's quiet colour is set explicitly, apart from the sheet's palette, so it has to
    // be renewed here when the environment changes.
    ColorRoles::setTextColor(m_heading, ColorRoles::of(this).quietText());
}

} // namespace mk
