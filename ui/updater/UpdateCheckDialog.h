#pragma once

#include "updater/UpdaterService.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace mk {

// The small window that answers "Check for Updates…": the release on offer
// with its notes and a "Download" button, "You're up to date", or why the
// check failed. It only asks; the presenter acts on its signals.
class UpdateCheckDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    explicit UpdateCheckDialog(const UpdateCheckOutcome& outcome, QWidget* parent = nullptr);

    const UpdateCheckOutcome& outcome() const { return m_outcome; }

signals:
    void downloadRequested();
    void releaseNotesRequested(const QUrl& url);

private:
    QPushButton* addButton(const QString& identifier, const QString& text);

    UpdateCheckOutcome m_outcome;
    QWidget* m_buttons = nullptr;
};

} // namespace mk
