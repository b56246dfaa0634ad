/*
 * Ends the main event loop directly, with exit code 0.
 */
#include "platform/AppQuit.h"

#include <QCoreApplication>

namespace mk {

void quitApplication()
{
    QCoreApplication::exit(0);
}

} // namespace mk
