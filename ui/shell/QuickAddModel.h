#pragma once

#include "models/SettingsKeys.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace mk {

class Clock;
class QuickAddStore;
class Settings;
struct MKTask;

// The tray's quick add: one line that becomes a task, a count of today's open
// tasks and a short confirmation after each add. Parses only on submit. Lives
// on the GUI thread; keeps nothing beyond its own on-screen state.
class QuickAddModel : public QObject {
    Q_OBJECT
public:
    using Track = std::function<void(const QString& event, const QVariantMap& properties)>;

    static inline const SettingKey<bool>& kSmartInputEnabledKey = settingsKeys::smartInputEnabled;
    // How long "Added ✓" stays after an add, in milliseconds.
    static constexpr int kConfirmationMs = 1800;

    // `track` defaults to Analytics::track.
    QuickAddModel(QuickAddStore& store, Settings& settings, const Clock& clock, Track track = {},
                  QObject* parent = nullptr);

    // Follows the auth state: true only when signed in (any user).
    bool signedIn() const { return m_signedIn; }
    void setSignedIn(bool signedIn);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // Whether the trimmed text holds anything.
    bool canAdd() const;

    bool justAdded() const { return m_justAdded; }
    // Open own and shared tasks due today; computed afresh on every read.
    int todayOpenCount() const;
    // "Added ✓" while the confirmation shows, else "<count> due today".
    QString statusText() const;

    // Builds the task from the text (and its project when the tag names a new
    // one) and hands it to the store. True when the store accepted it.
    bool addTask();

    // The "Open Marrowick" buttons.
    void openMainWindow() { emit openMainWindowRequested(); }

signals:
    void signedInChanged(bool signedIn);
    void textChanged(const QString& text);
    void justAddedChanged(bool justAdded);
    // The count may have changed.
    void countChanged();
    void openMainWindowRequested();

private:
    void setJustAdded(bool justAdded);
    QString resolveProject(const QString& query);

    QuickAddStore& m_store;
    Settings& m_settings;
    const Clock& m_clock;
    Track m_track;
    bool m_signedIn = false;
    QString m_text;
    bool m_justAdded = false;
};

} // namespace mk
