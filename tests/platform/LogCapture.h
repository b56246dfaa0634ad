/*
 * Captures Qt log output for tests by swapping in a message handler for the lifetime of an object.
 * Qt accepts only a plain function as handler, so the static one finds the live object through a
 * static pointer. That pointer and the saved handler are shared, so only one capture may exist at
 * a time.
 */
#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace mk::test {

// Collects every Qt log message while alive, so tests can check what was
// (and what was never) logged.
class LogCapture {
public:
    // Captured messages are not passed on to the previous handler, so they do not appear in the
    // test's output.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle), s_active = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(s_previous);
        s_active = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const
    {
        // Qt calls the handler on whichever thread logs, so readers lock and return a copy.
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    QString all() const { return messages().join(QLatin1Char('\n')); }
    // The messages logged at exactly this level.
    QStringList at(QtMsgType type) const
    {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (qsizetype i = 0; i < m_messages.size(); ++i)
            if (m_types.at(i) == type)
                out.append(m_messages.at(i));
        return out;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (auto* self = s_active) {
            QMutexLocker lock(&self->m_mutex);
            // Both lists grow under one lock, so an index means the same message in each; at()
            // depends on that. The text is stored as "category: message".
            self->m_types.append(type);
            self->m_messages.append(QString::fromUtf8(context.category ? context.category : "") + QLatin1String(": ") +
                                    message);
        }
    }

    mutable QMutex m_mutex;
    QStringList m_messages;
    QList<QtMsgType> m_types;
    static inline QtMessageHandler s_previous = nullptr;
    static inline LogCapture* s_active = nullptr;
};

} // namespace mk::test
