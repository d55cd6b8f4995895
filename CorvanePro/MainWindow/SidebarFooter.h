#pragma once
// The status lines at the foot of the sidebar: reading progress while the first indexing runs,
// the end of a mute while one is on, and today's cost. Without a fixed time it reads the clock
// again when the mute ends and at local midnight, so neither line goes stale.

#include <QTimer>
#include <QWidget>
#include <optional>

#include "CorvaneKit/Support/Date.h"

namespace corvane {

class AppModel;

class SidebarFooter : public QWidget {
    Q_OBJECT

public:
    struct Content {
        // 0 to 1 while indexing; none once complete.
        std::optional<double> progress;
        // "Muted until 3:45 PM" while muted.
        std::optional<QString> muteText;
        QString todayCost;
        bool operator==(const Content&) const = default;
    };

    SidebarFooter(AppModel& model, std::optional<Date> fixedNow, bool renderingScreenshot,
                  QWidget* parent = nullptr);

    static Content content(const AppModel& model, Date now);
    const Content& shown() const { return content_; }
    Date now() const;
    // When the clock is read again next: the end of the mute or the next local midnight; none
    // with a fixed time.
    std::optional<Date> nextRefresh() const;
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void schedule();

    AppModel& model_;
    std::optional<Date> fixedNow_;
    bool renderingScreenshot_;
    Content content_;
    QTimer refreshTimer_;
};

}  // namespace corvane
