/*
 * Holds the opt-in's state and drives one recording at a time. continueTapped raises the
 * submitting flag, which blocks further presses and toggles, and record lowers it when the awaited
 * task is done, announcing finished() last. Session and model are watched through QPointer, since
 * either may be destroyed during the wait.
 */
#include "ui/signin/ConsentConfirmModel.h"

#include "session/ConsentService.h"
#include "session/CorvaneAccountSession.h"

namespace mk {

ConsentConfirmModel::ConsentConfirmModel(CorvaneAccountSession& session, const QLocale& locale, QObject* parent)
    : QObject(parent),
      m_session(&session),
      m_prechecked(locale.territory() == QLocale::UnitedStates),
      m_marketingChecked(m_prechecked)
{
}

// In the United States an untouched box gives "default_checked". Unticking and ticking it again
// gives "explicit_checkbox", because m_touched is not reset.
QString ConsentConfirmModel::consentMethod() const
{
    return m_marketingChecked && !m_touched && m_prechecked ? QStringLiteral("default_checked")
                                                            : QStringLiteral("explicit_checkbox");
}

void ConsentConfirmModel::toggleMarketing()
{
    if (m_submitting)
        return;
    m_touched = true;
    m_marketingChecked = !m_marketingChecked;
    emit changed();
}

void ConsentConfirmModel::continueTapped()
{
    if (m_submitting || !m_session)
        return;
    m_submitting = true;
    emit changed();
    (void)record();
}

QCoro::Task<> ConsentConfirmModel::record()
{
    QPointer<ConsentConfirmModel> self(this);
    QPointer<CorvaneAccountSession> session = m_session;
    QCoro::Task<> recording = ConsentService::recordSignupConsents(*session, m_marketingChecked, consentMethod());
    co_await std::move(recording);
    // Runs before the check on self, so the session is brought up to date even when the model has
    // gone.
    if (session) {
        ConsentService::removePendingConfirm(session->settings());
        session->setNeedsConsentConfirm(false);
    }
    if (!self)
        co_return;
    m_submitting = false;
    emit changed();
    emit finished();
}

} // namespace mk
