/*
 * Builds the template form once and then keeps it in step with a TemplateEditorModel, which holds
 * the edits and does the writing. Input goes from the widgets to the model's setters; the model
 * answers with changed, and sync copies its state back into the fields, headers and buttons. The
 * item rows are apart from that path: code that alters the items calls syncItems afterwards, while
 * the sharing body is rebuilt at the end of every sync. Work that destroys the row it was started
 * from waits for the next turn of the event loop. Confirmations and the friend picker may answer
 * late, so their callbacks hold guarded pointers.
 */
#include "ui/templates/TemplateDetailSheet.h"

#include "ui/components/AlertPresenter.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/FlatButton.h"
#include "ui/components/FormListEditing.h"
#include "ui/components/FormSection.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/LineLimitedLabel.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/ProjectAppearance.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetFrame.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TabOrder.h"
#include "ui/templates/ApplyTemplateSheet.h"
#include "ui/templates/TemplateFriendPickerPresenter.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// One line of text from the user: elided when the row is too narrow, so the
// controls beside it keep their place inside the sheet.
LineLimitedLabel* elidedLabel(const QString& text, int px, QWidget* parent, QFont::Weight weight = QFont::Normal)
{
    auto* l = new LineLimitedLabel(1, parent);
    l->setFont(pixelFont(l->font(), px, weight));
    l->setText(text);
    // Ignored takes the text's own width out of the layout's sums, so a long title cannot widen
    // the row. The label then lives on the stretch its row gives it.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// The label is 4 px larger than its symbol in both directions, so a 14 px symbol sits centred in
// an 18 × 18 box. The pixmap is drawn for the parent's pixel ratio, or for 1.0 when there is no
// parent.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int px, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(IconProvider::shared().pixmap(symbol, color, px, parent ? parent->devicePixelRatioF() : 1.0));
    l->setFixedSize(px + 4, px + 4);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// One icon choice: a 40 × 40 cell with the symbol at 18 px.
class IconCell : public QToolButton {
public:
    IconCell(const QString& symbol, QWidget* parent) : QToolButton(parent), m_symbol(symbol)
    {
        // An icon alone: heard by the icon's name, never its symbol's.
        identified(this, QStringLiteral("templateEdit_button_icon"), ProjectAppearance::spokenIconName(symbol));
        setFixedSize(40, 40);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    const QString& symbol() const { return m_symbol; }

protected:
    // Paints the whole cell without the base class, so the style's own button frame does not
    // appear. Colours are looked up at each paint, which is why a repaint is enough to pick up a
    // new theme or checked state.
    void paintEvent(QPaintEvent*) override
    {
        const ColorRoles c = ColorRoles::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, isChecked() ? c.accent() : c.cardFill());
        const QColor symbolColor = isChecked() ? QColor(Qt::white) : c.quietText();
        const QPixmap pix = IconProvider::shared().pixmap(m_symbol, symbolColor, 18, devicePixelRatioF());
        // Centres the symbol by its logical size: in a 40 px cell it starts at (40 - 18) / 2 = 11
        // px from the left and top, whatever the pixel ratio.
        p.drawPixmap((width() - 18) / 2, (height() - 18) / 2, pix);
    }

private:
    QString m_symbol;
};

} // namespace

// The order matters: the bar takes its title from the model, and buildForm reads the model and
// connects to it, so the model comes first. The model is a child of the sheet and goes with it.
TemplateDetailSheet::TemplateDetailSheet(const Services& services, std::optional<TaskTemplate> t, QWidget* parent)
    : QDialog(parent), m_services(services)
{
    m_model = new TemplateEditorModel(services.editor, std::move(t), this);
    m_bar = new SheetBar(m_model->windowTitle(), QStringLiteral("Cancel"), QStringLiteral("templateEdit_button_cancel"),
                         QStringLiteral("Save"), QStringLiteral("templateEdit_button_save"), this);
    auto* layout = frameSheet(this, QStringLiteral("templateDetailSheet"), m_bar, kMinimumSize, kIdealSize,
                              kMaximumSize);
    connect(m_bar->cancelButton(), &QPushButton::clicked, this, &QDialog::reject);
    connect(m_bar->primaryButton(), &QPushButton::clicked, this, [this] {
        // Asked again at the click: with a blank name or no right to change the template, nothing
        // is written and the sheet stays open.
        if (!m_model->canSaveTemplate())
            return;
        m_model->save();
        accept();
    });

    auto* scroll = newSheetScroll(this);
    setSheetForm(scroll, buildForm());
    layout->addWidget(scroll, 1);

    // Connected after the form is built, because sync and the slots it calls use the form's
    // widgets without null checks.
    connect(m_model, &TemplateEditorModel::changed, this, &TemplateDetailSheet::sync);
    connect(m_model, &TemplateEditorModel::shareFailed, this, &TemplateDetailSheet::showShareError);
    connect(m_model, &TemplateEditorModel::friendPickerRequested, this, &TemplateDetailSheet::openFriendPicker);
    syncItems();
    sync();
    applyColors();
}

// Creates the sections from top to bottom and connects them to the model. The returned widget has
// no parent yet; the constructor hands it to setSheetForm. Text that depends on the model's state
// is filled in or corrected by the first sync.
QWidget* TemplateDetailSheet::buildForm()
{
    auto* content = new QWidget;
    auto* v = newSheetFormColumn(content);

    auto* notice = new FormSection(QString(), content);
    m_notice = makePlainLabel(QStringLiteral("This shared template is read-only. You can still apply it anywhere."), 14,
                              QFont::Normal, content);
    m_notice->setObjectName(QStringLiteral("templateEdit_text_readOnly"));
    m_notice->setWordWrap(true);
    notice->addRow(m_notice);
    m_noticeSection = notice;
    v->addWidget(notice);

    m_name = addSheetTextField(v, content, QStringLiteral("Name"), QStringLiteral("templateEdit_field_name"),
                               QStringLiteral("Template name"), m_model->name());
    // textEdited reports the user's typing but not setText, so the text that sync writes back does
    // not return to the model as an edit.
    connect(m_name, &QLineEdit::textEdited, m_model, &TemplateEditorModel::setName);

    auto* iconSection = new FormSection(QStringLiteral("Icon"), content);
    auto* grid = new QWidget(content);
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 4, 0, 4);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(10);
    const QStringList& options = TemplateEditorModel::iconOptions();
    for (int i = 0; i < options.size(); ++i) {
        auto* cell = new IconCell(options[i], grid);
        // Six cells to a row: option 7 lands in row 7 / 6 = 1, column 7 % 6 = 1, and the 18
        // options fill three rows.
        g->addWidget(cell, i / 6, i % 6, Qt::AlignCenter);
        connect(cell, &QToolButton::clicked, this, [this, symbol = options[i]] { m_model->setIcon(symbol); });
        m_iconButtons.append(cell);
    }
    iconSection->addRow(grid);
    v->addWidget(iconSection);

    m_itemsSection = new FormSection(m_model->itemsHeader(), content);
    m_items = newReorderableFormList(QStringLiteral("templateEdit_list_items"), content);
    // The holder is the row that wraps the list. It is kept so that syncItems can hide the whole
    // row when there are no items.
    m_itemsHolder = m_itemsSection->addRow(m_items);
    // The list moves its own row during a drag; this carries the same move over to the model,
    // which owns the real order.
    connect(m_items->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                if (m_syncing)
                    return;
                // Qt gives the destination as the row to insert before, counted while the moved
                // row is still in place, but moveItem counts after it is taken out. Dragging row 0
                // below row 2 reports 3 and becomes 2; dragging row 2 to the top reports 0 and
                // stays 0.
                const int to = row > start ? row - 1 : row;
                // The list redraws its rows after the drop has finished.
                QTimer::singleShot(0, this, [this, start, to] {
                    // The model renumbers the items first, then the rows are rebuilt from it, so
                    // the list shows the model's order and not its own.
                    m_model->moveItem(start, to);
                    syncItems();
                });
            });

    const FormAddRow addRow = makeFormAddRow(
        QStringLiteral("Add item..."), QStringLiteral("templateEdit_field_addItem"),
        QStringLiteral("templateEdit_button_addItem"), QStringLiteral("Add Item"), content);
    m_newItem = addRow.field;
    m_addItem = addRow.add;
    m_itemsSection->addRow(addRow.row);
    v->addWidget(m_itemsSection);
    connect(m_newItem, &QLineEdit::textEdited, m_model, &TemplateEditorModel::setNewItemTitle);
    // Shared by Return and the plus button. addItem ignores a blank title, so the count is
    // compared and the rows are rebuilt only when an item was really added.
    const auto add = [this] {
        const int before = int(m_model->items().size());
        m_model->addItem();
        if (m_model->items().size() != before)
            syncItems();
    };
    connect(m_newItem, &QLineEdit::returnPressed, this, add);
    connect(m_addItem, &QToolButton::clicked, this, add);

    m_sharingSection = new FormSection(QStringLiteral("Sharing"), content);
    // An empty placeholder. syncSharing swaps it for a filled body through its parent's layout, so
    // it must already be in the section before the first sync.
    m_sharingBody = new QWidget(content);
    new QVBoxLayout(m_sharingBody);
    m_sharingSection->addRow(m_sharingBody);
    v->addWidget(m_sharingSection);

    auto* applySection = new FormSection(QString(), content);
    auto* apply = newFlatButton(QStringLiteral("Apply to Project..."),
                                QStringLiteral("templateEdit_button_applyToProject"), content);
    apply->setFont(pixelFont(apply->font(), 14, QFont::Medium));
    applySection->addRow(apply);
    connect(apply, &QPushButton::clicked, this, &TemplateDetailSheet::openApply);
    m_applySection = applySection;
    v->addWidget(applySection);

    auto* deleteSection = new FormSection(QString(), content);
    auto* del = newFlatButton(QStringLiteral("Delete Template"), QStringLiteral("templateEdit_button_delete"), content);
    del->setIcon(IconProvider::shared().icon(u"trash", ColorRoles::systemRed(), 16));
    ColorRoles::setTextColor(del, ColorRoles::systemRed());
    deleteSection->addRow(del);
    connect(del, &QPushButton::clicked, this, &TemplateDetailSheet::askDelete);
    m_deleteSection = deleteSection;
    v->addWidget(deleteSection);
    v->addStretch(1);
    return content;
}

// Copies the model's state into the form and runs at every changed signal, so also while the user
// types. It updates the item count in the header but leaves the rows alone; rebuilding those is
// left to syncItems.
void TemplateDetailSheet::sync()
{
    // Makes the rowsMoved handler ignore moves while widgets are being updated. It is a plain flag
    // with no nesting: calling syncItems before it is cleared below would switch the guard off too
    // early.
    m_syncing = true;
    setWindowTitle(m_model->windowTitle());
    m_bar->setTitle(m_model->windowTitle());
    m_bar->primaryButton()->setEnabled(m_model->canSaveTemplate());
    m_noticeSection->setVisible(m_model->showsReadOnlyNotice());
    // Written only when different, because setText puts the cursor at the end and clears the undo
    // history. Without the test, typing in the middle of a name would throw the cursor to its end
    // at the first letter.
    if (m_name->text() != m_model->name())
        m_name->setText(m_model->name());
    if (m_newItem->text() != m_model->newItemTitle())
        m_newItem->setText(m_model->newItemTitle());
    m_addItem->setEnabled(m_model->canAddItem());
    for (QToolButton* b : m_iconButtons) {
        // A template whose stored icon is not among the choices checks no cell; the model keeps
        // that icon until another is picked.
        b->setChecked(static_cast<IconCell*>(b)->symbol() == m_model->icon());
        b->update();
    }
    m_itemsSection->headerLabel()->setText(m_model->itemsHeader());
    // A new template has nothing saved to apply yet, so the section appears once the model no
    // longer counts it as new.
    m_applySection->setVisible(!m_model->isNew());
    m_deleteSection->setVisible(m_model->canDeleteTemplate());
    m_syncing = false;
    syncSharing();
    applyColors();
}

// Throws all rows away and makes them again from the model's items. Call it after a change to the
// items and after a theme change, since the row icons are pixmaps with their colours fixed when
// made.
void TemplateDetailSheet::syncItems()
{
    m_syncing = true;
    const ColorRoles c = ColorRoles::of(this);
    // Takes down the old rows together with their remove buttons, so this must not run inside a
    // click of one of those buttons.
    m_items->clear();
    int height = 0;
    QList<QWidget*> rows;
    for (const TemplateItem& item : m_model->items()) {
        auto* entry = new QListWidgetItem(m_items);
        entry->setData(Qt::UserRole, item.id);
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->addWidget(symbolLabel(QStringLiteral("line.3.horizontal"), c.secondaryText(), 14, row));
        auto* title = elidedLabel(item.title, 14, row);
        ColorRoles::setTextColor(title, c.primaryText());
        h->addWidget(title, 1);
        auto* remove = identified(new QToolButton(row), QStringLiteral("templateEdit_button_removeItem"),
                                  QStringLiteral("Remove ") + item.title);
        remove->setAutoRaise(true);
        remove->setIcon(IconProvider::shared().icon(u"xmark.circle.fill", c.secondaryText(), 16));
        remove->setCursor(Qt::PointingHandCursor);
        h->addWidget(remove);
        // The click comes long after this loop, so the button keeps its own copy of the id. An id
        // also stays right when rows have moved, which an index would not.
        const QString id = item.id;
        connect(remove, &QToolButton::clicked, this, [this, id] {
            // Waits until the click has returned, because syncItems destroys the button that was
            // clicked.
            QTimer::singleShot(0, this, [this, id] {
                m_model->removeItem(id);
                syncItems();
            });
        });
        // The hint's height and the 30 added to the total below must stay equal, or the list would
        // be cut short or leave a gap.
        entry->setSizeHint(QSize(200, 30));
        m_items->setItemWidget(entry, row);
        rows.append(row);
        height += 30;
    }
    // Rows are made anew after the rest of the form; the keyboard meets
    // each remove button beside its item, before the field that adds one.
    chainTabOrder(m_items, rows);
    // The list is exactly as tall as its rows, three items giving 90 px, so scrolling is left to
    // the sheet around it. With no items the height is 0 and the holder is hidden as well.
    m_items->setFixedHeight(height);
    m_itemsHolder->setVisible(height > 0);
    m_syncing = false;
}

// Rebuilds the sharing body for one of three cases. The owner of a shared template gets the
// members, "Add User" and "Stop Sharing"; a private template gets the share button; someone else's
// shared template gets the header alone.
void TemplateDetailSheet::syncSharing()
{
    const ColorRoles c = ColorRoles::of(this);
    // The body is rebuilt whole; the old one goes once its click has returned.
    QWidget* old = m_sharingBody;
    m_sharingBody = new QWidget(old->parentWidget());
    // The layout hands back the old body's item; it is ours to delete.
    delete old->parentWidget()->layout()->replaceWidget(old, m_sharingBody);
    // deleteLater acts only when control is back in the event loop, so the old body is hidden now
    // to keep it from showing beside the new one.
    old->hide();
    old->deleteLater();

    auto* v = new QVBoxLayout(m_sharingBody);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const bool shared = m_model->sharingVariant() == TemplateEditorModel::SharingVariant::shared;
    auto* header = new QWidget(m_sharingBody);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->setSpacing(8);
    hh->addWidget(shared ? symbolLabel(QStringLiteral("person.2.fill"), c.accentMark(), 18, header)
                         : symbolLabel(QStringLiteral("lock.fill"), c.secondaryText(), 18, header));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = makePlainLabel(m_model->sharingTitle(), 14, QFont::Medium, header);
    title->setObjectName(QStringLiteral("templateEdit_text_sharingTitle"));
    ColorRoles::setTextColor(title, c.primaryText());
    auto* subtitle = makePlainLabel(m_model->sharingSubtitle(), 12, QFont::Normal, header);
    subtitle->setObjectName(QStringLiteral("templateEdit_text_sharingSubtitle"));
    subtitle->setWordWrap(true);
    ColorRoles::setTextColor(subtitle, c.secondaryText());
    texts->addWidget(title);
    texts->addWidget(subtitle);
    hh->addLayout(texts, 1);
    v->addWidget(header);

    // Read once per rebuild. The model emits changed when an action starts and when it ends, and
    // both times the buttons here are made again with the right state.
    const bool busy = m_model->shareActionInFlight();
    if (shared && m_model->isOwner()) {
        // The model has already left out the signed-in account, so an owner who is alone sees the
        // empty text rather than their own name.
        const auto members = m_model->sharedTemplateMembers();
        if (members.isEmpty()) {
            auto* none = makePlainLabel(QStringLiteral("No one else has access yet."), 13, QFont::Normal,
                                        m_sharingBody);
            ColorRoles::setTextColor(none, c.quietText());
            v->addWidget(none);
        }
        for (const SharedProjectMember& m : members) {
            auto* row = new QWidget(m_sharingBody);
            auto* rh = new QHBoxLayout(row);
            rh->setContentsMargins(0, 0, 0, 0);
            rh->setSpacing(12);
            auto* who = new QVBoxLayout;
            who->setSpacing(2);
            auto* name = elidedLabel(m.displayName, 14, row);
            ColorRoles::setTextColor(name, c.primaryText());
            who->addWidget(name);
            if (m.email && !m.email->isEmpty()) {
                auto* mail = elidedLabel(*m.email, 12, row);
                ColorRoles::setTextColor(mail, c.secondaryText());
                who->addWidget(mail);
            }
            rh->addLayout(who, 1);
            auto* remove = identified(new QToolButton(row), QStringLiteral("templateEdit_button_removeMember"),
                                      QStringLiteral("Remove ") + m.displayName);
            remove->setAutoRaise(true);
            remove->setIcon(IconProvider::shared().icon(u"xmark.circle.fill",
                                                        ColorRoles::withOpacity(ColorRoles::systemRed(), 0.7), 18));
            remove->setEnabled(!busy);
            // The member is captured by value, since the list it comes from is gone when this
            // method returns.
            connect(remove, &QToolButton::clicked, this, [this, m] { askRemove(m); });
            rh->addWidget(remove);
            v->addWidget(row);
        }
        auto* addUser = newFlatButton(busy ? QStringLiteral("Working...") : QStringLiteral("Add User"),
                                      QStringLiteral("templateEdit_button_addUser"), m_sharingBody);
        if (!busy)
            addUser->setIcon(IconProvider::shared().icon(u"plus.circle.fill", c.accentMark(), 16));
        ColorRoles::setTextColor(addUser, c.accentMark());
        addUser->setEnabled(!busy);
        // Goes straight to the model, which saves the template and then asks for the picker
        // through friendPickerRequested; openFriendPicker takes over from there.
        connect(addUser, &QPushButton::clicked, m_model, &TemplateEditorModel::addUser);
        v->addWidget(addUser);
        auto* stop = newFlatButton(QStringLiteral("Stop Sharing"), QStringLiteral("templateEdit_button_stopSharing"),
                                   m_sharingBody);
        stop->setIcon(IconProvider::shared().icon(u"person.slash.fill", ColorRoles::systemRed(), 16));
        ColorRoles::setTextColor(stop, ColorRoles::systemRed());
        stop->setEnabled(!busy);
        connect(stop, &QPushButton::clicked, this, &TemplateDetailSheet::askStopSharing);
        v->addWidget(stop);
    } else if (!shared && m_model->canManageSharing()) {
        // A button reads "&" as the mark of a shortcut key, so "Save & Share Template" has to be
        // escaped to show its ampersand.
        auto* share = newFlatButton(literalMnemonicText(m_model->shareButtonText()),
                                    QStringLiteral("templateEdit_button_shareTemplate"), m_sharingBody);
        if (!busy)
            share->setIcon(IconProvider::shared().icon(u"person.2.badge.plus", c.accentMark(), 16));
        ColorRoles::setTextColor(share, c.accentMark());
        // Also off while the name is blank, because sharing saves the template first.
        share->setEnabled(m_model->shareButtonEnabled());
        connect(share, &QPushButton::clicked, m_model, &TemplateEditorModel::shareFromEditor);
        v->addWidget(share);
    }
    // The body is made anew after the rest of the form; the keyboard
    // still meets it where it reads, between the items and Apply.
    chainTabOrder(m_addItem, {m_sharingBody});
}

// Asks first, then deletes and closes. The sheet may be gone when the answer comes, hence the
// guarded pointer. Closing this way does not call save, so edits not yet written are dropped.
void TemplateDetailSheet::askDelete()
{
    QPointer<TemplateDetailSheet> self(this);
    ConfirmationPresenter::orWindowModal(m_services.confirmations)
        .ask(this, QStringLiteral("Delete Template"),
             QStringLiteral("This template will be moved to Recently Deleted for 7 days."), QStringLiteral("Delete"),
             [self] {
                 if (!self)
                     return;
                 self->m_model->deleteTemplate();
                 self->accept();
             });
}

// Guards the model and not the sheet, since nothing but the model is needed here. The sheet stays
// open, and the model's changed signal redraws the sharing section when the call ends.
void TemplateDetailSheet::askStopSharing()
{
    QPointer<TemplateEditorModel> model(m_model);
    ConfirmationPresenter::orWindowModal(m_services.confirmations)
        .ask(this, QStringLiteral("Stop Sharing Template"),
             QStringLiteral("This template will go back to being private. Everyone else will lose access."),
             QStringLiteral("Stop Sharing"), [model] {
                 if (model)
                     model->stopSharing();
             });
}

// The callback takes its own copy of the member: the reference belongs to a button that the next
// rebuild of the sharing body deletes, perhaps while the question is still open.
void TemplateDetailSheet::askRemove(const SharedProjectMember& member)
{
    QPointer<TemplateEditorModel> model(m_model);
    ConfirmationPresenter::orWindowModal(m_services.confirmations)
        .ask(this, QStringLiteral("Remove User"),
             member.displayName + QStringLiteral(" will lose access to this template."), QStringLiteral("Remove"),
             [model, member] {
                 if (model)
                     model->removeMember(member);
             });
}

// Shows the model's message through the given presenter or, without one, through a local presenter
// that lives for this call alone.
void TemplateDetailSheet::showShareError(const QString& message)
{
    AlertRequest request;
    request.messageText = QStringLiteral("Template Sharing");
    request.informativeText = message;
    request.parent = this;
    if (m_services.alerts) {
        m_services.alerts->showAlert(request);
    } else {
        WidgetAlertPresenter presenter;
        presenter.showAlert(request);
    }
}

// The model remembers the template being shared until it is told otherwise. Without a picker that
// is cleared at once; with one, it is cleared when the picker calls back, provided the model still
// exists.
void TemplateDetailSheet::openFriendPicker(const TaskTemplate& t, const QSet<QString>& existing)
{
    if (!m_services.friendPicker) {
        m_model->clearSharingTemplate();
        return;
    }
    QPointer<TemplateEditorModel> model(m_model);
    m_services.friendPicker->presentPicker(t, existing, this, [model] {
        if (model)
            model->clearSharingTemplate();
    });
}

// Hands over a snapshot of the fields as they stand, edits not yet saved included. Opening the
// sheet does not save them, and later edits do not reach it.
void TemplateDetailSheet::openApply()
{
    auto* sheet = new ApplyTemplateSheet(*m_services.editor.store, m_services.scheduler, m_model->currentTemplate(),
                                         this);
    SheetPresenter& presenter = SheetPresenter::orWindowModal(m_services.sheets);
    presenter.presentSheet(sheet, this);
}

// A theme change needs more than a palette: item rows and the sharing body hold icons and text
// colours fixed when they were built, so both are made again. The event still goes on to QDialog.
bool TemplateDetailSheet::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType()) {
        applyColors();
        syncItems();
        syncSharing();
    }
    return QDialog::event(event);
}

// Sets the colours of the widgets that outlive a sync. The rows and the sharing body choose theirs
// while being built.
void TemplateDetailSheet::applyColors()
{
    applySheetPalette(this);
    const ColorRoles c = ColorRoles::of(this);
    ColorRoles::setTextColor(m_notice, c.quietText());
    m_addItem->setIcon(IconProvider::shared().icon(u"plus.circle.fill", c.accentMark(), 18));
    // The section is kept as a plain widget, so its button is found by type. A second button added
    // there would get the same icon and colour.
    for (QPushButton* b : m_applySection->findChildren<QPushButton*>()) {
        ColorRoles::setTextColor(b, c.accentMark());
        b->setIcon(IconProvider::shared().icon(u"plus.rectangle.on.rectangle", c.accentMark(), 16));
    }
}

} // namespace mk
