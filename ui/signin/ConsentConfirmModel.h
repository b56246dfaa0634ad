#pragma once

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QObject>
#include <QPointer>

namespace mk {

class CorvaneAccountSession;

// The sign-up consent screen's state: the marketing opt-in (pre-ticked in
// the United States), whether the user touched it, and one recording per
// Continue. When the recording ends, whatever happened to it, the marker is
// deleted and the session's consent flag lowered. GUI thread.
class ConsentConfirmModel : public QObject {
    Q_OBJECT
public:
    ConsentConfirmModel(CorvaneAccountSession& session, const QLocale& locale = QLocale(), QObject* parent = nullptr);

    bool prechecked() const { return m_prechecked; }
    bool marketingChecked() const { return m_marketingChecked; }
    bool touched() const { return m_touched; }
    bool submitting() const { return m_submitting; }
    // "default_checked" for a pre-ticked box left alone, else "explicit_checkbox".
    QString consentMethod() const;

    void toggleMarketing();
    // Starts the recording; a second press while it runs does nothing.
    void continueTapped();

signals:
    void changed();
    void finished();

private:
    QCoro::Task<> record();

    QPointer<CorvaneAccountSession> m_session;
    bool m_prechecked;
    bool m_marketingChecked;
    bool m_touched = false;
    bool m_submitting = false;
};

} // namespace mk
