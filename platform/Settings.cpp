/*
 * Keeps settings in memory in two layers, stored values over registered defaults, and mirrors the
 * stored ones to a file. The file is read once, in the constructor that takes a path; after that a
 * change marks the map dirty and starts a timer, whose flush() rewrites the whole file. One mutex
 * guards the maps and the save state, and methods ending in Locked expect their caller to hold it.
 * A file that could not be read is moved aside before the first save, so its contents survive.
 */
#include "platform/Settings.h"

#include "platform/OwnerOnlyPath.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

namespace mk {

Q_LOGGING_CATEGORY(lcSettings, "mk.settings")

Settings::Settings(QObject* parent) : QObject(parent) {}

Settings::Settings(const QString& filePath, QObject* parent) : QObject(parent), m_path(filePath)
{
    m_saveTimer.setSingleShot(true);
    // Zero fires once control returns to the event loop, so a run of set() calls in one handler
    // ends in a single write.
    m_saveTimer.setInterval(0);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { flush(); });
    load();
}

Settings::~Settings()
{
    // The timer may not have fired yet; a change made just before destruction is written here.
    flush();
}

Settings& Settings::standard()
{
    // Made once, by whichever thread asks first; that thread becomes the object's own, where the
    // save timer runs. The instance is never deleted, so the destructor's flush() does not serve
    // it and the post routine does.
    static Settings* instance = [] {
        auto* s = new Settings(defaultFilePath());
        // Kept alive to the very end so late readers still work; pending
        // changes are written while the application object still exists.
        qAddPostRoutine([] { Settings::standard().flush(); });
        return s;
    }();
    return *instance;
}

QString Settings::defaultFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Marrowick/settings.json");
}

void Settings::load()
{
    // The settings hold the install id and account details: this user's eyes
    // only, like the data folder. Narrowed on every start, not only when
    // written, so a folder or file left readable by others stays no longer.
    narrowToOwner(QFileInfo(m_path).absolutePath());
    narrowToOwner(m_path);
    QFile file(m_path);
    // No file means nothing was saved yet: the map stays empty and nothing is marked for setting
    // aside.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings) << "cannot read" << m_path << "-" << file.errorString()
                              << "- starting empty; the file will be set aside before the next save";
        m_setAsidePending = true;
        m_foundUnreadable = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so a failed read could otherwise pass for
    // an empty or shorter file.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcSettings) << "cannot read" << m_path << "-" << file.errorString()
                              << "- starting empty; the file will be set aside before the next save";
        m_setAsidePending = true;
        m_foundUnreadable = true;
        return;
    }
    if (bytes.isEmpty())
        return;
    auto decoded = SettingsCodec::decode(bytes);
    if (!decoded) {
        qCWarning(lcSettings) << "unreadable settings in" << m_path
                              << "- starting empty; the file will be set aside before the next save";
        m_setAsidePending = true;
        m_foundUnreadable = true;
        return;
    }
    m_stored = std::move(*decoded);
}

void Settings::registerDefaults(const SettingsMap& defaults)
{
    // Registered values are not written to the file, so this neither marks the map dirty nor emits
    // changed().
    QMutexLocker lock(&m_mutex);
    for (const auto& [key, value] : defaults)
        m_registered.insert_or_assign(key, value);
}

std::optional<SettingValue> Settings::visibleLocked(const QString& key) const
{
    if (auto it = m_stored.find(key); it != m_stored.end())
        return it->second;
    if (auto it = m_registered.find(key); it != m_registered.end())
        return it->second;
    return std::nullopt;
}

std::optional<SettingValue> Settings::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return visibleLocked(key);
}

namespace {

template <typename T>
T read(const std::optional<SettingValue>& v, std::optional<T> (SettingValue::*as)() const, const T& fallback)
{
    if (!v)
        return fallback;
    // The fallback also covers a value of the wrong type. With text stored over a registered 5,
    // intValue(key, 7) gives 7: the stored text hides the registered value.
    return ((*v).*as)().value_or(fallback);
}

} // namespace

bool Settings::boolValue(const QString& key, bool fallback) const
{
    return read(value(key), &SettingValue::toBool, fallback);
}

qint64 Settings::intValue(const QString& key, qint64 fallback) const
{
    return read(value(key), &SettingValue::toInt, fallback);
}

double Settings::doubleValue(const QString& key, double fallback) const
{
    return read(value(key), &SettingValue::toDouble, fallback);
}

QString Settings::stringValue(const QString& key, const QString& fallback) const
{
    return read(value(key), &SettingValue::toString, fallback);
}

QStringList Settings::stringListValue(const QString& key, const QStringList& fallback) const
{
    return read(value(key), &SettingValue::toStringList, fallback);
}

QByteArray Settings::dataValue(const QString& key, const QByteArray& fallback) const
{
    return read(value(key), &SettingValue::toData, fallback);
}

void Settings::set(const QString& key, const SettingValue& value)
{
    bool visibleChanged = false;
    {
        QMutexLocker lock(&m_mutex);
        const auto before = visibleLocked(key);
        auto it = m_stored.find(key);
        // Compared with the stored value, not the visible one: setting 10 over a registered 10
        // still stores and saves it, but emits nothing because readers see no difference.
        if (it != m_stored.end() && it->second == value)
            return;
        m_stored.insert_or_assign(key, value);
        m_dirty = true;
        visibleChanged = before != value;
    }
    scheduleSave();
    // Emitted after the mutex is released, so a directly connected slot can read or write settings
    // itself.
    if (visibleChanged)
        emit changed(key);
}

void Settings::remove(const QString& key)
{
    bool visibleChanged = false;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_stored.find(key);
        if (it == m_stored.end())
            return;
        // Copied because erase() invalidates the iterator.
        const SettingValue before = it->second;
        m_stored.erase(it);
        m_dirty = true;
        // With the stored value gone, a registered one may show through. If both were 3, the
        // removal is saved but not announced.
        visibleChanged = visibleLocked(key) != before;
    }
    scheduleSave();
    if (visibleChanged)
        emit changed(key);
}

void Settings::scheduleSave()
{
    if (m_path.isEmpty())
        return;
    // A QTimer can only be started from its own thread, so other threads queue the start to it.
    if (QThread::currentThread() == thread())
        m_saveTimer.start();
    else
        QMetaObject::invokeMethod(
            this, [this] { m_saveTimer.start(); }, Qt::QueuedConnection);
}

bool Settings::foundUnreadable() const
{
    QMutexLocker lock(&m_mutex);
    return m_foundUnreadable;
}

bool Settings::flush()
{
    if (m_path.isEmpty())
        return true;
    // Held through the disk write, so no change can slip in between encoding the map and clearing
    // m_dirty. After a failed save m_dirty stays set and the next flush() tries again.
    QMutexLocker lock(&m_mutex);
    if (!m_dirty)
        return true;
    if (!saveLocked())
        return false;
    m_dirty = false;
    return true;
}

bool Settings::setAsideLocked()
{
    const QFileInfo info(m_path);
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    // With nothing at the path there is nothing to preserve.
    if (!info.exists() && !info.isSymLink()) {
        m_setAsidePending = false;
        return true;
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = m_path + QStringLiteral(".corrupt-") + stamp;
    // The stamp counts whole seconds, so a name may be taken already; then -1, -2 and so on are
    // tried until one is free.
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = m_path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_path, target)) {
        qCWarning(lcSettings) << "cannot set aside the unreadable file" << m_path
                              << "- not saving, so it is not overwritten";
        return false;
    }
    qCWarning(lcSettings) << "set aside the unreadable file" << m_path << "as" << target;
    m_setAsidePending = false;
    return true;
}

bool Settings::saveLocked()
{
    // Must come before the write, which would replace the unreadable file. If the move fails the
    // flag stays set, and each later save tries the move again first.
    if (m_setAsidePending && !setAsideLocked())
        return false;
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcSettings) << "cannot make the folder" << info.absolutePath();
        return false;
    }
    // A folder made just now has the umask's mode.
    narrowToOwner(info.absolutePath());
    QSaveFile file(m_path);
    // QSaveFile writes to a temporary file, and its permissions are narrowed while it is still
    // empty, so the contents are never there under wider ones.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcSettings) << "cannot write" << m_path << "-" << file.errorString();
        return false;
    }
    file.write(SettingsCodec::encode(m_stored));
    // A failed write() is reported here as well: commit() then returns false and leaves the
    // previous file in place.
    if (!file.commit()) {
        qCWarning(lcSettings) << "cannot write" << m_path << "-" << file.errorString();
        return false;
    }
    return true;
}

} // namespace mk

// Its meta-object in its own object file: a program that uses the settings
// then links none of the other classes of this library with them.
#include "moc_Settings.cpp"
