#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mk {

class BusySpinner;

// Confirms the deletion of the account: the delete button stays disabled
// until the user has typed the word delete. While the deletion runs both
// buttons are disabled and neither Escape nor Cancel dismisses it; the
// window's close button then asks to quit the app (the deletion cannot be
// called back, and a deleted account quits the app anyway), so no wait for
// the server can hold the user in the app. It calls no service; its
// presenter runs the deletion and the quit.
class MacDeleteAccountSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;

    explicit MacDeleteAccountSheet(const QString& confirmationText, QWidget* parent = nullptr);

    // The typed text, trimmed of surrounding white space and lower-cased,
    // is exactly "delete".
    static bool confirmationValid(const QString& text);

    QString confirmationText() const;
    bool isDeleting() const { return m_deleting; }
    void setDeleting(bool deleting);

    QLineEdit* field() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* deleteButton() const { return m_delete; }
    QLabel* deleteLabel() const { return m_deleteLabel; }

    // Escape and the window's close ask for cancel; never while deleting.
    void reject() override;
    // Only the presenter closes the sheet.
    void done(int result) override;

signals:
    void confirmationTextChanged(const QString& text);
    void cancelRequested();
    void deleteRequested();
    // The window's close button while the deletion runs.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    bool m_deleting = false;
    bool m_closing = false;
    QLineEdit* m_field;
    QPushButton* m_cancel;
    QPushButton* m_delete;
    BusySpinner* m_spinner;
    QLabel* m_deleteLabel;
};

} // namespace mk
