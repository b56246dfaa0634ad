#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace mk::test {

// Takes the web pages the app hands the system browser (installed with
// QDesktopServices::setUrlHandler for "http").
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace mk::test
