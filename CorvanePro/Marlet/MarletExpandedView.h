#pragma once
// The expanded panel: header with the mute, open and settings buttons, the counts and today's
// cost, the first indexing's progress, one row per displayed session (a click jumps to it) and
// a footer with a hint or the result of the last jump.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvanePro/Components/SessionRowList.h"

namespace corvane {

class AppModel;
class MarletIconButton;
class MarletState;

class MarletExpandedView : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void(const SessionSnapshot&)> onSelect;
        std::function<void()> onOpenApp;
        std::function<void()> onOpenSettings;
    };

    MarletExpandedView(AppModel& model, MarletState& state, Callbacks callbacks,
                       QWidget* parent = nullptr);

    // The same list as before (by pointer) only moves the rows' timers on.
    void setInputs(std::shared_ptr<const std::vector<SessionSnapshot>> sessions, Date now);

    // "2 working · 1 waiting", or "No agents running".
    static QString countsText(const std::vector<SessionSnapshot>& sessions);
    // "Muted until 10:24 AM", in local time.
    static QString mutedText(Date mutedUntil);
    static QString todayText(double cost);
    static QString footerHint();

    MarletIconButton* muteButton() const { return mute_; }
    SessionRowList* list() const { return list_; }
    // The rows in display order.
    std::vector<RowButton*> rows() const { return list_->rows(); }
    std::optional<QString> mutedLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Bands;
    Bands bands() const;
    void placeChildren();
    void updateMuteButton();

    AppModel& model_;
    MarletState& state_;
    Callbacks callbacks_;
    std::shared_ptr<const std::vector<SessionSnapshot>> sessions_ =
        std::make_shared<const std::vector<SessionSnapshot>>();
    Date now_;
    MarletIconButton* mute_;
    MarletIconButton* openApp_;
    MarletIconButton* settings_;
    SessionRowList* list_;
};

}  // namespace corvane
