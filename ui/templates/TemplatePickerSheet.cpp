/*
 * Shows the picker's sections as a list of string keys and builds a widget from a key when the
 * list asks for one. Store and model signals lead to refresh(), which writes new keys;
 * buildPiece() and apply() parse a key and look the template up again in the model's current
 * sections. The keys are therefore the contract between these three methods, and their field order
 * must change in all of them together. A successful apply adds a confirmation row and closes the
 * sheet after a delay.
 */
#include "ui/templates/TemplatePickerSheet.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/DelayScheduler.h"
#include "ui/components/OptionCard.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetFrame.h"
#include "ui/components/TaskListView.h"
#include "ui/templates/ApplyTemplateSheet.h"
#include "ui/templates/TemplatePickerModel.h"
#include "ui/templates/TemplatesStore.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// Keys: "h:<section>" for a header, "t:<section>:<template id>" for a card.
const QString kConfirmationKey = QStringLiteral("picker:applied");

// A section's header: its title in capitals, letter-spaced.
class SectionHeader : public QLabel {
public:
    SectionHeader(const QString& title, int topInset, QWidget* parent) : QLabel(title.toUpper(), parent)
    {
        setObjectName(QStringLiteral("templatePicker_header"));
        setTextFormat(Qt::PlainText);
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        setFont(f);
        // The section's inset adds to a fixed 4 pixels: the first header gets 12 above its text,
        // later ones 16.
        setContentsMargins(4, 4 + topInset, 4, 0);
        applyColors();
    }

protected:
    // The colour is set on the label itself, so it has to be set again when the theme environment
    // changes.
    bool event(QEvent* e) override
    {
        if (e->type() == environmentChangeEventType())
            applyColors();
        return QLabel::event(e);
    }

private:
    void applyColors() { ColorRoles::setTextColor(this, ColorRoles::of(this).secondaryText()); }
};

// Callers pass a child without a parent; adding it to the layout makes the holder its parent, so
// deleting the holder deletes both.
QWidget* inset(QWidget* child, QMargins margins, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(margins);
    v->addWidget(child);
    return holder;
}

} // namespace

TemplatePickerSheet::TemplatePickerSheet(const TaskRowServices& services, std::optional<QString> projectId,
                                         QWidget* parent)
    : QDialog(parent), m_services(services)
{
    Q_ASSERT(services.store);
    // The model holds the store view by reference, so both are made children of the sheet and stay
    // alive as long as it is in use.
    m_model = new TemplatePickerModel(*new FirestoreTemplatesStore(*services.store, this), std::move(projectId), this);
    setWindowTitle(QStringLiteral("Use Template"));
    m_bar = new SheetBar(QStringLiteral("Use Template"), QString(), QString(), QStringLiteral("Done"),
                         QStringLiteral("templatePicker_button_done"), this);
    auto* layout = frameSheet(this, QStringLiteral("templatePickerSheet"), m_bar, kMinimumSize, kIdealSize,
                              kMaximumSize);
    connect(m_bar->primaryButton(), &QPushButton::clicked, this, &QDialog::reject);
    m_list = new TaskListView(services, this);
    m_list->setObjectName(QStringLiteral("templatePicker_list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setPieceFactory([this](const TaskListEntry& e, QWidget* p) { return buildPiece(e.key, p); });
    layout->addWidget(m_list, 1);

    connect(m_model, &TemplatePickerModel::sectionsChanged, this, &TemplatePickerSheet::refresh);
    connect(m_model, &TemplatePickerModel::appliedChanged, this, &TemplatePickerSheet::refresh);
    // No signal announces the initial state, so the first fill is explicit.
    refresh();
    applySheetPalette(this);
}

void TemplatePickerSheet::refresh()
{
    QList<TaskListEntry> entries;
    const auto sections = m_model->sections();
    for (int s = 0; s < sections.size(); ++s) {
        const auto& section = sections[s];
        // The inset is part of the key: a header whose inset changes is rebuilt.
        entries.append(TaskListEntry::piece(
            TaskListEntry::Kind::custom, QStringLiteral("h:%1:%2:%3").arg(s).arg(section.topInset).arg(section.title)));
        // The update time is in the key so that an edited template gets a new card. A template
        // "abc" in the second section, updated at 1700, becomes "t:1:1700:abc".
        for (const TaskTemplate& t : section.templates)
            entries.append(TaskListEntry::piece(TaskListEntry::Kind::custom,
                                                QStringLiteral("t:%1:%2:%3").arg(s).arg(t.updatedAt.micros).arg(t.id)));
    }
    // The name is part of the key, so applying a differently named template replaces the row's
    // text.
    if (m_model->applied())
        entries.append(TaskListEntry::piece(TaskListEntry::Kind::custom, kConfirmationKey + m_model->appliedName()));
    entries.append(TaskListEntry::spacer(QStringLiteral("picker:bottom"), 40));
    m_list->setEntries(std::move(entries));
}

QWidget* TemplatePickerSheet::buildPiece(const QString& key, QWidget* parent)
{
    // Tested before any parsing: the second field of "picker:appliedX" is not a number, so toInt()
    // would give 0 and the key would pass as one of the first section.
    if (key.startsWith(kConfirmationKey)) {
        QWidget* row = makeAppliedRow(m_model->confirmationText(), QStringLiteral("templatePicker_confirmation"),
                                      nullptr);
        return inset(row, QMargins(16, 12, 16, 0), parent);
    }
    const int section = key.section(u':', 1, 1).toInt();
    const auto sections = m_model->sections();
    // The key may be older than the current sections, which shrink when the shared or own
    // templates run out.
    if (section < 0 || section >= sections.size())
        return nullptr;
    if (key.startsWith(u"h:"))
        return inset(new SectionHeader(sections[section].title, sections[section].topInset, nullptr),
                     QMargins(16, 0, 16, 0), parent);
    // Takes everything from the fourth field to the end, so an id that itself contains colons
    // stays whole: "t:0:5:a:b" gives "a:b".
    const QString id = key.section(u':', 3);
    for (const TaskTemplate& t : sections[section].templates) {
        if (t.id != id)
            continue;
        auto* card = new OptionCard(t.icon, t.name, TemplatePickerModel::lineCountText(t),
                                    QStringLiteral("templatePicker_button_template"), nullptr);
        // Captures the key, not the template, so a click applies the template as the model has it
        // at that moment.
        connect(card, &QAbstractButton::clicked, this, [this, key] { apply(key); });
        return inset(card, QMargins(16, 4, 16, 4), parent);
    }
    return nullptr;
}

void TemplatePickerSheet::apply(const QString& key)
{
    const int section = key.section(u':', 1, 1).toInt();
    const QString id = key.section(u':', 3);
    // This local list also keeps `t` valid during the model's apply(), which emits appliedChanged
    // and so runs refresh() before returning. If the id is no longer in the section, the click
    // does nothing.
    const auto sections = m_model->sections();
    if (section < 0 || section >= sections.size())
        return;
    for (const TaskTemplate& t : sections[section].templates) {
        if (t.id != id)
            continue;
        // A refused apply confirms nothing and keeps the sheet open.
        if (!m_model->apply(t))
            return;
        // By now refresh() has added the confirmation row; the delay leaves it visible before the
        // sheet closes.
        DelayScheduler& scheduler = DelayScheduler::orEventLoop(m_services.scheduler);
        scheduler.after(kCloseDelayMs, this, [this] { accept(); });
        return;
    }
}

bool TemplatePickerSheet::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applySheetPalette(this);
    return QDialog::event(event);
}

} // namespace mk
