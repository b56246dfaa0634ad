#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mk {

class QuickAddModel;

// The 300-px quick-add panel: the form while signed in, a prompt to open the
// app otherwise. Draws QuickAddModel; holds no state of its own.
class QuickAddPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    explicit QuickAddPanel(QuickAddModel& model, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildPrompt();
    void updateContent();
    void updateStatus();
    void focusFieldIfSignedIn();

    QuickAddModel& m_model;
    QWidget* m_form = nullptr;
    QWidget* m_prompt = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_add = nullptr;
};

} // namespace mk
