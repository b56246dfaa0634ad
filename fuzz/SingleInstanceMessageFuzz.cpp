// The single-instance socket's messages: arbitrary bytes, as another process
// of the user may send them, and the URLs of a second launch sent and read
// back, which arrive whole and in order (those that fit) or not at all.
#include "platform/SingleInstance.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto received = mk::SingleInstance::decodeMessage(bytes))
        for (const QString& url : *received)
            if (url.isEmpty() || url.contains(QLatin1Char('\n')) || url.contains(QChar(0)))
                abort();

    // The same bytes as a launch's arguments: one URL a line, none empty.
    QStringList urls;
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty() && !line.contains('\0'))
            urls << QString::fromUtf8(line);
    const QByteArray message = mk::SingleInstance::encodeMessage(urls);
    if (message.size() > mk::SingleInstance::kMaxMessageBytes + 1 || !message.endsWith('\0'))
        abort();
    const auto read = mk::SingleInstance::decodeMessage(message);
    if (!read || read->size() > urls.size())
        abort();
    for (qsizetype i = 0; i < read->size(); ++i)
        if (read->at(i) != urls.at(i))
            abort();
    return 0;
}
