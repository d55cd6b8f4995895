#pragma once
// The tray popup's content: the counts and today's cost, the first indexing's progress, one row
// per displayed session (a click jumps to it) or an empty state, and the footer with mute, show or
// hide the panel, main window, settings and quit. Redraws every second while shown.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvanePro/Components/SessionRowList.h"

class QAbstractButton;

namespace corvane {

class AppModel;
class EmptyStateView;

class MenuBarContentView : public QWidget {
public:
    struct Callbacks {
        std::function<void(const SessionSnapshot&)> onSelect;
        std::function<void()> onOpenMainWindow;
        std::function<void()> onOpenSettings;
        std::function<void()> onToggleMarlet;
        // Asked at every redraw for the show/hide button's title; unset answers false.
        std::function<bool()> isMarletVisible;
    };

    struct MuteButton {
        QString title;
        QString symbol;
        QString help;
    };

    static constexpr int width = 380;
    static constexpr int rowHeight = 48;
    static constexpr int emptyHeight = 170;

    MenuBarContentView(AppModel& model, Callbacks callbacks,
                       std::optional<Date> fixedNow = std::nullopt, QWidget* parent = nullptr);

    void refresh();
    Date now() const;

    // "2 working · 1 waiting", or "No agents running".
    static QString countsText(std::int64_t working, std::int64_t waiting);
    // The list's height: m rows of 48 with 2 between them and 6 above and below, m at most 7.
    static int listHeight(int sessions);
    static MuteButton muteButton(bool muted);
    static QString toggleTitle(bool marletVisible);

    SessionRowList* list() const { return list_; }
    EmptyStateView* emptyState() const { return empty_; }
    std::vector<RowButton*> rows() const { return list_->rows(); }
    // None while the first indexing is complete.
    std::optional<double> progressFraction() const;
    QAbstractButton* footerButton(const QString& name) const;

private:
    AppModel& model_;
    Callbacks callbacks_;
    std::optional<Date> fixedNow_;
    Date now_;
    // The list the rows show, by pointer: the same one only moves their timers on.
    std::shared_ptr<const std::vector<SessionSnapshot>> shown_;
    class Header;
    class Progress;
    class FooterButton;
    Header* header_;
    Progress* progress_;
    SessionRowList* list_;
    EmptyStateView* empty_;
    FooterButton* mute_;
    FooterButton* toggle_;
};

}  // namespace corvane
