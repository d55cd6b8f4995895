#pragma once
// The panel's observable UI state: expanded, pinned, the screen geometry and the one-line result
// of the last jump. Setting a value equal to the current one notifies nobody.

#include <QObject>
#include <QString>
#include <optional>

#include "CorvanePro/Marlet/MarletGeometry.h"

namespace corvane {

class MarletState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(bool isPinned READ isPinned WRITE setPinned NOTIFY isPinnedChanged)

public:
    explicit MarletState(MarletGeometry geometry, QObject* parent = nullptr);

    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded);
    bool isPinned() const { return isPinned_; }
    void setPinned(bool pinned);
    const MarletGeometry& geometry() const { return geometry_; }
    void setGeometry(const MarletGeometry& geometry);
    const std::optional<QString>& jumpMessage() const { return jumpMessage_; }
    void setJumpMessage(std::optional<QString> message);

signals:
    void isExpandedChanged(bool expanded);
    void isPinnedChanged(bool pinned);
    void geometryChanged();
    void jumpMessageChanged();

private:
    bool isExpanded_ = false;
    bool isPinned_ = false;
    MarletGeometry geometry_;
    std::optional<QString> jumpMessage_;
};

}  // namespace corvane
