/*
 * Parses a request head in one pass, filling the result as it goes and stopping at the first
 * fault. What was read before the fault stays in the result, so a caller can still act on the
 * target of a head with a bad header.
 */
#include "cloud/http/HttpRequestHead.h"

namespace mk {

HttpRequestHead HttpRequestHead::read(const QByteArray& head)
{
    HttpRequestHead out;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        out.fault = Fault::requestLine;
        return out;
    }
    out.method = requestLine[0];
    out.target = requestLine[1];
    out.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Catches a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0) {
            out.fault = Fault::header;
            return out;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            // toLongLong accepts a leading plus, so that is refused separately. Lengths 5 and 5
            // pass, 5 and 6 do not.
            if (!ok || n < 0 || value.startsWith('+') || (out.contentLength && *out.contentLength != n)) {
                out.fault = Fault::contentLength;
                return out;
            }
            out.contentLength = n;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            out.fault = Fault::transferEncoding;
            return out;
        }
        out.headers.append({name, value});
    }
    return out;
}

} // namespace mk
