#pragma once

#include "models/MKNote.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mk {

class Clock;
class ConfirmationPresenter;
class FirestoreService;
class NoteEditorModel;
class SheetBar;

// The note editor: title and body in a grouped form, Save and Cancel on top,
// Delete (after a confirmation) for an existing note. Escape cancels. A note
// the user may not write opens read-only with a notice.
class NoteEditSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        FirestoreService* store = nullptr;
        const Clock* clock = nullptr; // the system clock when null
        ConfirmationPresenter* confirmations = nullptr; // the window-modal box when null
    };
    static constexpr QSize kMinimumSize{480, 440};
    static constexpr QSize kIdealSize{520, 560};
    static constexpr QSize kMaximumSize{640, 640};

    NoteEditSheet(const Services& services, std::optional<MKNote> note, std::optional<QString> projectId,
                  QWidget* parent = nullptr);

    NoteEditorModel& model() const { return *m_model; }

protected:
    bool event(QEvent* event) override;

private:
    void sync();
    void save();
    void askDelete();
    void applyColors();

    Services m_services;
    NoteEditorModel* m_model = nullptr;
    SheetBar* m_bar = nullptr;
    QLabel* m_notice = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace mk
