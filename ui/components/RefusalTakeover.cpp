#include "ui/components/RefusalTakeover.h"

#include <QVariant>
#include <algorithm>

namespace mk {

namespace {
// A count, so two claiming screens of one window release independently.
constexpr const char* kClaims = "mk_refusalClaims";
} // namespace

void RefusalTakeover::claim(QWidget* screen)
{
    release();
    if (!screen)
        return;
    m_window = screen->window();
    m_window->setProperty(kClaims, m_window->property(kClaims).toInt() + 1);
}

void RefusalTakeover::release()
{
    if (!m_window)
        return;
    m_window->setProperty(kClaims, std::max(0, m_window->property(kClaims).toInt() - 1));
    m_window.clear();
}

bool RefusalTakeover::isClaimed(const QWidget* window)
{
    return window && window->window()->property(kClaims).toInt() > 0;
}

} // namespace mk
