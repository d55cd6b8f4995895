#pragma once
// The title line over a section of the Overview and Costs pages, with an optional subtitle.

#include <QWidget>
#include <optional>

class QLabel;

namespace corvane {

class SectionHeader : public QWidget {
public:
    SectionHeader(const QString& title, std::optional<QString> subtitle, QWidget* parent);
    void setSubtitle(std::optional<QString> subtitle);
    const std::optional<QString>& subtitle() const { return subtitleText_; }

private:
    QLabel* subtitle_;
    std::optional<QString> subtitleText_;
};

}  // namespace corvane
