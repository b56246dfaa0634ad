#pragma once

#include "platform/SettingKey.h"
#include "platform/SettingValue.h"
#include "platform/SettingsCodec.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace mk {

// The user-defaults store. A value the user set wins over a default
// registered at launch, which wins over the fallback given at the call.
// Registered defaults live in memory only and are never saved.
//
// A file-backed store writes the whole file atomically shortly after a change
// (changes made in one pass of the event loop share one write), on flush()
// and on destruction. A file that cannot be read or understood is logged,
// treated as empty and moved aside to "<name>.corrupt-<time>" before the
// first save, so nothing the user had is overwritten without a trace.
//
// Reads and writes may come from any thread; the save timer and the object
// itself belong to the thread that made it.
class Settings : public QObject {
    Q_OBJECT
public:
    // Kept in memory only: nothing is read or written.
    explicit Settings(QObject* parent = nullptr);
    // Loads from and saves to filePath; the folder is made on first save.
    explicit Settings(const QString& filePath, QObject* parent = nullptr);
    ~Settings() override;

    // The process-wide store at defaultFilePath(). Services take a Settings&
    // in their constructor so tests can hand them their own.
    static Settings& standard();
    // $XDG_CONFIG_HOME/Marrowick/settings.json (~/.config when unset).
    static QString defaultFilePath();

    // Empty for an in-memory store.
    QString filePath() const { return m_path; }

    // Adds to (and for repeated keys replaces) the registration domain.
    void registerDefaults(const SettingsMap& defaults);

    // The visible value: stored, else registered, else nothing.
    std::optional<SettingValue> value(const QString& key) const;
    bool contains(const QString& key) const { return value(key).has_value(); }

    // The fallback is returned when the key has no visible value or when the
    // visible value cannot be read as the asked type (text is never parsed as
    // a number; numbers and bools convert among themselves).
    bool boolValue(const QString& key, bool fallback = false) const;
    qint64 intValue(const QString& key, qint64 fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0.0) const;
    QString stringValue(const QString& key, const QString& fallback = {}) const;
    QStringList stringListValue(const QString& key, const QStringList& fallback = {}) const;
    QByteArray dataValue(const QString& key, const QByteArray& fallback = {}) const;

    // A setting of the app's table, read with the table's default.
    bool get(const SettingKey<bool>& key) const { return boolValue(key.name, key.defaultValue()); }
    qint64 get(const SettingKey<qint64>& key) const { return intValue(key.name, key.defaultValue()); }
    double get(const SettingKey<double>& key) const { return doubleValue(key.name, key.defaultValue()); }
    QString get(const SettingKey<QString>& key) const { return stringValue(key.name, key.defaultValue()); }
    QByteArray get(const SettingKey<QByteArray>& key) const { return dataValue(key.name, key.defaultValue()); }

    void set(const QString& key, const SettingValue& value);
    // Removes the stored value; a registered default shows through again.
    void remove(const QString& key);

    // The file could not be read or understood at load, so the store
    // started empty (the file is set aside before the first save): the user
    // is told once that the settings were reset.
    bool foundUnreadable() const;

    // Writes pending changes now. False when the write failed (the changes
    // stay pending and are tried again on the next change or flush).
    bool flush();

signals:
    // The visible value of key changed through set() or remove().
    void changed(const QString& key);

private:
    void load();
    std::optional<SettingValue> visibleLocked(const QString& key) const;
    void scheduleSave();
    bool saveLocked();
    bool setAsideLocked();

    const QString m_path;
    mutable QMutex m_mutex;
    SettingsMap m_stored;
    SettingsMap m_registered;
    bool m_dirty = false;
    // The file on disk could not be read; keep it before writing ours.
    bool m_setAsidePending = false;
    bool m_foundUnreadable = false;
    QTimer m_saveTimer{this};
};

} // namespace mk
