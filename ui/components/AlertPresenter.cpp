#include "ui/components/AlertPresenter.h"

#include "ui/components/Identifier.h"
#include "ui/theme/PopupsFollowMode.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace mk {

namespace {

constexpr int kPromptMinimumWidth = 340;
constexpr int kTitleBarRoom = 160;

} // namespace

void showInformativeTextPlain(QMessageBox* box)
{
    // The message box's own format covers only its main text; the second
    // line would read names and sentences from other people as markup.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

int titleBarWidth(const QWidget* window, const QString& title)
{
    QFont bold = window->font();
    bold.setBold(true);
    return std::max(kPromptMinimumWidth, QFontMetrics(bold).horizontalAdvance(title) + kTitleBarRoom);
}

void widenForTitle(QMessageBox* box)
{
    // The box sizes itself to its layout at every show: its main text's
    // label holds the width, less what stands beside it (icon, margins).
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || box->windowTitle().isEmpty())
        return;
    int beside = 0;
    if (auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        beside += icon->sizeHint().width();
    if (box->layout()) {
        const QMargins m = box->layout()->contentsMargins();
        beside += m.left() + m.right() + std::max(0, box->layout()->spacing()) * 2;
    }
    label->setMinimumWidth(std::max(0, titleBarWidth(box, box->windowTitle()) - beside));
}

void WidgetAlertPresenter::showAlert(const AlertRequest& request)
{
    const QMessageBox::Icon icon = request.kind == AlertRequest::Kind::information ? QMessageBox::Information
                                                                                   : QMessageBox::Warning;
    auto* box = new QMessageBox(icon, QString(), request.messageText, QMessageBox::Ok, request.parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(request.informativeText);
    showInformativeTextPlain(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void AlertPresenter::showPrompt(const PromptRequest& request, std::function<void(int, QString)> done)
{
    auto* dialog = new QDialog(request.parent);
    dialog->setObjectName(QStringLiteral("prompt_dialog"));
    dialog->setWindowTitle(request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    markFollowsModeAsMessage(dialog);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(request.title, dialog);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // Wide enough that the window manager need not cut the title in its bar,
    // which also holds the close button: room for the title in bold, the
    // button and the bar's margins.
    dialog->setMinimumWidth(titleBarWidth(dialog, request.title));
    layout->addWidget(title);
    if (!request.message.isEmpty()) {
        auto* message = new QLabel(request.message, dialog);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    QLineEdit* field = nullptr;
    if (request.fieldText) {
        // Heard by what it asks for: its placeholder, or else the prompt's title.
        field = identified(new QLineEdit(*request.fieldText, dialog),
                           request.fieldIdentifier.isEmpty() ? QStringLiteral("prompt_field") : request.fieldIdentifier,
                           request.placeholder.isEmpty() ? request.title : request.placeholder);
        field->setPlaceholderText(request.placeholder);
        layout->addWidget(field);
    }
    auto* box = new QDialogButtonBox(dialog);
    int cancelIndex = request.buttons.isEmpty() ? -1 : 0;
    // Exactly one answer per prompt, however it closes.
    auto answered = std::make_shared<bool>(false);
    auto finish = [done, answered, field](int index) {
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(index, field ? field->text() : QString());
    };
    for (int i = 0; i < request.buttons.size(); ++i) {
        const PromptButton& b = request.buttons[i];
        QDialogButtonBox::ButtonRole role = QDialogButtonBox::AcceptRole;
        if (b.role == PromptButton::Role::cancel) {
            role = QDialogButtonBox::RejectRole;
            cancelIndex = i;
        } else if (b.role == PromptButton::Role::destructive) {
            role = QDialogButtonBox::DestructiveRole;
        }
        QPushButton* button = box->addButton(b.text, role);
        if (!b.identifier.isEmpty())
            identified(button, b.identifier);
        QObject::connect(button, &QPushButton::clicked, dialog, [finish, dialog, i] {
            finish(i);
            dialog->close();
        });
    }
    layout->addWidget(box);
    QObject::connect(dialog, &QDialog::finished, dialog, [finish, cancelIndex] { finish(cancelIndex); });
    dialog->open();
}

} // namespace mk
