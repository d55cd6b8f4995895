#pragma once
// A round icon button of the panel's header: a symbol on a faint circle that brightens under
// the pointer.

#include <QAbstractButton>
#include <QString>
#include <functional>

namespace corvane {

class MarletIconButton : public QAbstractButton {
    Q_OBJECT

public:
    MarletIconButton(QString symbol, QString help, std::function<void()> action,
                     QWidget* parent = nullptr);

    void set(QString symbol, QString help, std::function<void()> action);
    const QString& symbol() const { return symbol_; }

    QSize sizeHint() const override { return {24, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    std::function<void()> action_;
    bool hovering_ = false;
};

}  // namespace corvane
