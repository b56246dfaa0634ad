#include "ui/notes/NoteEditSheet.h"

#include "platform/Clock.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/FlatButton.h"
#include "ui/components/FormSection.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/LengthLimit.h"
#include "ui/components/PixelFont.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetFrame.h"
#include "ui/notes/NoteEditorModel.h"
#include "ui/notes/NotesStore.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

NoteEditSheet::NoteEditSheet(const Services& services, std::optional<MKNote> note, std::optional<QString> projectId,
                             QWidget* parent)
    : QDialog(parent), m_services(services)
{
    Q_ASSERT(services.store);
    const Clock& clock = Clock::orSystem(services.clock);
    m_model = new NoteEditorModel(*new FirestoreNotesStore(*services.store, this), clock, std::move(note),
                                  std::move(projectId), this);
    setWindowTitle(m_model->windowTitle());
    m_bar = new SheetBar(m_model->windowTitle(), QStringLiteral("Cancel"), QStringLiteral("noteEdit_button_cancel"),
                         QStringLiteral("Save"), QStringLiteral("noteEdit_button_save"), this);
    auto* layout = frameSheet(this, QStringLiteral("noteEditSheet"), m_bar, kMinimumSize, kIdealSize, kMaximumSize);
    connect(m_bar->cancelButton(), &QPushButton::clicked, this, &QDialog::reject);
    connect(m_bar->primaryButton(), &QPushButton::clicked, this, &NoteEditSheet::save);

    auto* scroll = newSheetScroll(this);
    auto* content = new QWidget;
    auto* v = newSheetFormColumn(content);

    if (m_model->isReadOnly()) {
        m_notice = new QLabel(m_model->isEditing() ? QStringLiteral("You can't edit notes in this shared project.")
                                                   : QStringLiteral("You can't add notes to this shared project."),
                              content);
        m_notice->setObjectName(QStringLiteral("noteEdit_text_readOnly"));
        m_notice->setWordWrap(true);
        m_notice->setFont(pixelFont(m_notice->font(), 14));
        auto* noticeSection = new FormSection(QString(), content);
        noticeSection->addRow(m_notice);
        v->addWidget(noticeSection);
    }

    auto* titleSection = new FormSection(QString(), content);
    m_title = identified(new QLineEdit(content), QStringLiteral("noteEdit_field_title"), QStringLiteral("Note title"));
    lengthLimit::sayWhenCut(m_title, QStringLiteral("A note title"));
    m_title->setPlaceholderText(QStringLiteral("Note title"));
    m_title->setFrame(false);
    m_title->setFont(pixelFont(m_title->font(), 18, QFont::Medium));
    m_title->setText(m_model->title());
    m_title->setReadOnly(m_model->isReadOnly());
    titleSection->addRow(m_title);
    v->addWidget(titleSection);

    auto* bodySection = new FormSection(QStringLiteral("Content"), content);
    m_body = identified(new QPlainTextEdit(content), QStringLiteral("noteEdit_field_content"),
                        QStringLiteral("Content"));
    m_body->setFont(pixelFont(m_body->font(), 16));
    m_body->setMinimumHeight(200);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->viewport()->setAutoFillBackground(false);
    m_body->setPlainText(m_model->body());
    m_body->setReadOnly(m_model->isReadOnly());
    bodySection->addRow(m_body);
    v->addWidget(bodySection);

    if (m_model->canDelete()) {
        auto* deleteSection = new FormSection(QString(), content);
        m_delete = newFlatButton(QStringLiteral("Delete Note"), QStringLiteral("noteEdit_button_delete"), content);
        m_delete->setIcon(IconProvider::shared().icon(u"trash", ColorRoles::systemRed(), 16));
        ColorRoles::setTextColor(m_delete, ColorRoles::systemRed());
        deleteSection->addRow(m_delete);
        v->addWidget(deleteSection);
        connect(m_delete, &QPushButton::clicked, this, &NoteEditSheet::askDelete);
    }
    v->addStretch(1);
    setSheetForm(scroll, content);
    layout->addWidget(scroll, 1);

    // Return in the title does not save.
    connect(m_title, &QLineEdit::textEdited, m_model, &NoteEditorModel::setTitle);
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] { m_model->setBody(m_body->toPlainText()); });
    connect(m_model, &NoteEditorModel::changed, this, &NoteEditSheet::sync);
    sync();
    applyColors();
}

void NoteEditSheet::sync()
{
    m_bar->primaryButton()->setEnabled(m_model->canSave());
}

void NoteEditSheet::save()
{
    if (!m_model->canSave())
        return;
    m_model->saveNote();
    accept();
}

void NoteEditSheet::askDelete()
{
    QPointer<NoteEditSheet> self(this);
    ConfirmationPresenter::orWindowModal(m_services.confirmations)
        .ask(this, QStringLiteral("Delete Note"), QStringLiteral("Are you sure you want to delete this note?"),
             QStringLiteral("Delete"), [self] {
                 if (!self)
                     return;
                 self->m_model->deleteNote();
                 self->accept();
             });
}

bool NoteEditSheet::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QDialog::event(event);
}

void NoteEditSheet::applyColors()
{
    applySheetPalette(this);
    if (m_notice)
        ColorRoles::setTextColor(m_notice, ColorRoles::of(this).quietText());
}

} // namespace mk
