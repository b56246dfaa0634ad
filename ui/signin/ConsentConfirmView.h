#pragma once

#include "ui/signin/ConsentConfirmModel.h"

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace mk {

class BusySpinner;
class CheckIcon;
class CorvaneAccountSession;

// The opt-in row: a box glyph and the sentence, one tap area.
class ConsentOptInButton : public QAbstractButton {
    Q_OBJECT
public:
    ConsentOptInButton(const QString& text, QWidget* parent = nullptr);
    void setColors(const QColor& text, const QColor& box, const QColor& tickedBox);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect(int width) const;
    QColor m_text;
    QColor m_box;
    QColor m_tickedBox;
};

// Finishes an account made through native sign-in: states the terms, offers
// the marketing opt-in and records both before the main window.
class ConsentConfirmView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Finish creating your account");
    static inline const QString kContinue = QStringLiteral("Continue");

    ConsentConfirmView(CorvaneAccountSession& session, const QLocale& locale = QLocale(), QWidget* parent = nullptr);

    ConsentConfirmModel& model() { return m_model; }
    // The sentence with its two links, as shown.
    QString termsHtml() const;

signals:
    void openUrlRequested(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();
    void refresh();

    ConsentConfirmModel m_model;
    QUrl m_termsURL;
    QUrl m_privacyURL;
    CheckIcon* m_check;
    QLabel* m_title;
    QLabel* m_terms;
    ConsentOptInButton* m_optIn;
    QPushButton* m_continue;
    BusySpinner* m_spinner;
};

} // namespace mk
