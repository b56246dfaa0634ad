#pragma once

#include "ui/stats/StatsShareSheet.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace mk {

class Clock;
class Desktop;
class FirestoreService;
class SheetPresenter;
class StatsScreenModel;
class StatsSection;

// The statistics screen: Today, This Week, This Month, Streak and All Time
// over the store's published data, in the window's theme. While a streak
// runs, "Share Stats" opens the share sheet.
class StatsView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        FirestoreService* store = nullptr; // required
        // Null: the system clock, window-modal sheets and the real desktop.
        const Clock* clock = nullptr;
        SheetPresenter* sheets = nullptr;
        Desktop* desktop = nullptr;
    };

    explicit StatsView(Services services, QWidget* parent = nullptr);
    ~StatsView() override;

    StatsScreenModel& model() const { return *m_model; }
    StatsSection* section(const QString& title) const;
    QLabel* streakNumber() const { return m_streakNumber; }
    QLabel* streakUnit() const { return m_streakUnit; }
    QPushButton* shareButton() const { return m_share; }
    // The open share sheet, if any.
    StatsShareSheet* shareSheet() const { return m_sheet; }
    bool isShowingShareSheet() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildStreakPieces(StatsSection* streak);
    void sync();
    void applyColors();
    void openShareSheet();

    Services m_services;
    StatsScreenModel* m_model;
    QLabel* m_title;
    QScrollArea* m_scroll;
    QList<StatsSection*> m_sections;
    QLabel* m_streakNumber = nullptr;
    QLabel* m_streakUnit = nullptr;
    QPushButton* m_share = nullptr;
    QPointer<StatsShareSheet> m_sheet;
};

} // namespace mk
