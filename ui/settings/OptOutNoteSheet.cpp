/*
 * Builds a dark dialog with a title, an explanation and two buttons. Each button only emits its
 * signal: nothing here closes the dialog or changes a setting, so the receiver of the signal must
 * do both.
 */
#include "ui/settings/OptOutNoteSheet.h"

#include "ui/settings/SettingsLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

OptOutNoteSheet::OptOutNoteSheet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("settings_sheet_optOutNote"));
    // Dark whatever appearance mode is stored, which the fixed white and red button colours below
    // rely on.
    setPalette(settingsLook::palette(QStringLiteral("dark")));
    setAutoFillBackground(true);
    setMinimumWidth(380);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(20);
    QLabel* title = settingsLook::text(QStringLiteral("Before you turn this off"), settingsLook::kHeadline, QFont::Bold,
                                       this);
    title->setAlignment(Qt::AlignHCenter);
    stack->addWidget(title);
    QLabel* body = settingsLook::secondary(
        QStringLiteral("These reports are fully anonymous and help us make Marrowick better for everyone \u2014 at no "
                       "cost to you. No personal information or account details are ever included."),
        settingsLook::kBody, this);
    body->setAlignment(Qt::AlignHCenter);
    // At the minimum width of 380 the margins leave 380 - 56 = 324 pixels, so this cap only takes
    // effect once the sheet is wider than 396.
    body->setMaximumWidth(340);
    stack->addWidget(body, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch();
    // The last argument is one of the sheet's signals, so the click is connected signal to signal,
    // with no slot between.
    const auto answer = [this, row](const QString& text, const QString& style, void (OptOutNoteSheet::*chosen)()) {
        auto* button = new QPushButton(text, this);
        // QDialog would otherwise make a push button its default, and Enter could give an answer
        // the user did not choose.
        button->setAutoDefault(false);
        button->setStyleSheet(style);
        connect(button, &QPushButton::clicked, this, chosen);
        row->addWidget(button);
        return button;
    };
    m_turnOff = answer(QStringLiteral("Turn off anyway"),
                       QStringLiteral("QPushButton { color: #FF453A; border: 1px solid rgba(255,255,255,0.25);"
                                      " border-radius: 6px; padding: 5px 12px; background: transparent; }"),
                       &OptOutNoteSheet::turnOffRequested);
    m_keep = answer(QStringLiteral("Keep sending"),
                    QStringLiteral("QPushButton { color: white; background: #0A84FF; border: none;"
                                   " border-radius: 6px; padding: 5px 12px; }"),
                    &OptOutNoteSheet::keepRequested);
    row->addStretch();
    stack->addLayout(row);
}

} // namespace mk
