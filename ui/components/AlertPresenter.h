#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace mk {

// Shows a message box's informative text as written, never as markup: call
// after setInformativeText().
void showInformativeTextPlain(QMessageBox* box);
// The narrowest width at which a window manager need not cut `title` in its
// title bar, which also holds the window's buttons: the title in bold, the
// buttons and the bar's margins.
int titleBarWidth(const QWidget* window, const QString& title);
// Keeps a message box at least that wide for its window title.
void widenForTitle(QMessageBox* box);

// A message the user acknowledges with OK.
struct AlertRequest {
    // A warning, or news of something that went well.
    enum class Kind { warning, information };
    QString messageText;
    QString informativeText;
    // The window the alert belongs to; may be null.
    QWidget* parent = nullptr;
    Kind kind = Kind::warning;
};

// One button of a prompt; the role decides its look and place.
struct PromptButton {
    enum class Role { none, cancel, destructive };
    QString text;
    Role role = Role::none;
    // Accessibility identifier; none when empty.
    QString identifier = {};
};

// An alert with a title, a message, an optional one-line text field and
// buttons, such as "New Project Group".
struct PromptRequest {
    QString title;
    QString message;
    // The field's text when the prompt opens; none shows no field.
    std::optional<QString> fieldText;
    QString placeholder;
    QList<PromptButton> buttons;
    QWidget* parent = nullptr;
    // Accessibility identifier of the field; "prompt_field" when empty.
    QString fieldIdentifier = {};
};

// Shows alerts. Code takes an AlertPresenter& so tests can see what would
// have been shown without a modal loop.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void showAlert(const AlertRequest& request) = 0;
    // Runs `done` once with the pressed button's index and the field's text
    // (closing it any other way counts as the cancel button, else the first).
    // The default is a non-blocking dialog.
    virtual void showPrompt(const PromptRequest& request, std::function<void(int button, QString text)> done);
};

// The real alert: a warning or information message box, opened without
// blocking the caller and deleted when closed.
class WidgetAlertPresenter final : public AlertPresenter {
public:
    void showAlert(const AlertRequest& request) override;
};

} // namespace mk
