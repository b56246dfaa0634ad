#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace mk {

// One line of a `key = value` settings file (the app's server.conf, the
// server's --config file): its number, counted from 1, and the text before
// and after its first "=", each trimmed. `hasEquals` is false for a line
// without one; its whole text is then the key.
struct KeyValueLine {
    int number = 0;
    QString key;
    QString value;
    bool hasEquals = false;
};

// The lines as QIODevice::Text reads them ("\r\n" is one line end), trimmed,
// with blank lines and "#" comments left out. What a key may be, and what a
// malformed line means, is each file's own rule.
std::vector<KeyValueLine> keyValueLines(const QByteArray& text);

} // namespace mk
