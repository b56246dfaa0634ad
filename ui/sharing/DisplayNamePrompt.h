#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <functional>

class QLineEdit;
class QPushButton;

namespace mk {

class AuthService;
class BusySpinner;
class ProfileService;

// "Set Your Name": asks for the public name others see in requests, friend
// lists and shared projects, pre-filled from the signed-in account. Each
// save closes the sheet and then hands the trimmed name to `onComplete`,
// also when the save failed or the sheet was cancelled meanwhile; Cancel
// before saving calls nothing.
class DisplayNamePrompt : public QDialog {
    Q_OBJECT
public:
    // `auth` may be null: no account to pre-fill from.
    DisplayNamePrompt(ProfileService& profile, AuthService* auth, std::function<void(const QString&)> onComplete,
                      QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_field; }
    QPushButton* continueButton() const { return m_continue; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool isSaving() const { return m_saving; }
    // The name as saved: spaces and tabs trimmed, line breaks kept.
    QString trimmedName() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void prefill();
    void save();
    QCoro::Task<> runSave(QString name);
    void sync();

    ProfileService& m_profile;
    QPointer<AuthService> m_auth;
    std::function<void(const QString&)> m_onComplete;
    QLineEdit* m_field = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_cancel = nullptr;
    BusySpinner* m_spinner = nullptr;
    bool m_saving = false;
    bool m_prefilled = false;
};

} // namespace mk
