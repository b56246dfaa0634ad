#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mk {

class AuthService;
class BusySpinner;
class DelayScheduler;
class SheetBar;
class SheetPresenter;
struct SharingParts;

// "Add Friend": one field takes an e-mail address or a friend code; the
// text's shape picks the lookup. A failure shows the sharing service's
// sentence under the field; a sent request shows a confirmation and closes
// the sheet 1.5 seconds later. On first showing it asks for a display name
// when the user has none, without holding back sending.
class AddFriendView : public QDialog {
    Q_OBJECT
public:
    struct Services {
        // The sharing services (the requests, the profile, the sentence).
        const SharingParts* sharing = nullptr; // required
        // The account the display-name prompt pre-fills from; may be null.
        AuthService* auth = nullptr;
        // Null: window-modal sheets and the event loop's timers.
        SheetPresenter* sheets = nullptr;
        DelayScheduler* scheduler = nullptr;
    };

    static constexpr int kCloseDelayMs = 1500;

    explicit AddFriendView(const Services& services, QWidget* parent = nullptr);

    // How typed text is read: an e-mail address has an "@" and a "."; a code
    // is at least six characters without "@" once spaces and tabs around it
    // are trimmed.
    static bool isEmail(const QString& input);
    static bool isCode(const QString& input);
    static bool canSend(const QString& input);
    static QString hint(const QString& input);

    QLineEdit* field() const { return m_field; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const;
    QLabel* errorLabel() const { return m_error; }
    QWidget* successLine() const { return m_success; }
    QLabel* hintLabel() const { return m_hint; }
    bool isSending() const { return m_sending; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void done(int result) override;

private:
    void sendRequest();
    QCoro::Task<> runSend(QString input);
    QCoro::Task<> checkDisplayName();
    void sync();
    void syncError();
    void applyColors();

    Services m_s;
    SheetBar* m_bar = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_explanation = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_success = nullptr;
    QPushButton* m_send = nullptr;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_hint = nullptr;
    bool m_sending = false;
    bool m_showSuccess = false;
    bool m_checkedDisplayName = false;
    bool m_opened = false;
};

} // namespace mk
