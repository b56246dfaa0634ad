#include "ui/shell/QuitKey.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace mk {

namespace {

QPointer<QuitKey>& installed()
{
    static QPointer<QuitKey> filter;
    return filter;
}

} // namespace

QuitKey::QuitKey(QObject* parent) : QObject(parent) {}

QuitKey* QuitKey::install(std::function<void()> quit)
{
    if (!qApp)
        return nullptr;
    if (!installed()) {
        installed() = new QuitKey(qApp);
        qApp->installEventFilter(installed());
    }
    installed()->m_quit = std::move(quit);
    return installed();
}

bool QuitKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_quit)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Q also where the platform's key scheme names no Quit key.
    const bool quitKey = key->matches(QKeySequence::Quit) ||
                         key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q);
    if (!quitKey || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    // Taken here, the press goes no further: a parent seeing it again as it
    // travels up would quit twice.
    key->accept();
    m_quit();
    return true;
}

} // namespace mk
