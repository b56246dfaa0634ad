#pragma once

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
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    QString all() const { return messages().join(QLatin1Char('\n')); }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (auto* self = s_active) {
            QMutexLocker lock(&self->m_mutex);
            self->m_messages.append(QString::fromUtf8(context.category ? context.category : "") + QLatin1String(": ")
                                    + message);
        }
    }

    mutable QMutex m_mutex;
    QStringList m_messages;
    static inline QtMessageHandler s_previous = nullptr;
    static inline LogCapture* s_active = nullptr;
};

} // namespace mk::test
