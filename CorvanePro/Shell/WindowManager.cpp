/*
 * Creates, presents and retires top-level windows through a map from Kind to a guarded pointer.
 * show either presents the mapped window or builds one, restores its frame, maps it and presents
 * it. An accepted close comes back through ManagedWindow's callback to windowWillClose, which
 * saves the frame, drops the entry and queues the idle check. That check and present are where
 * this class changes the policy itself.
 */
#include "CorvanePro/Shell/WindowManager.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>

#include "CorvanePro/Style/AppIcon.h"

namespace corvane {
namespace {

// A top-level window that reports an accepted close.
class ManagedWindow : public QWidget {
public:
    explicit ManagedWindow(std::function<void(QWidget*)> onClose)
        : QWidget(nullptr, Qt::Window), onClose_(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        // The base class and the event decide first; a refused close must leave the window in the
        // manager's map.
        if (event->isAccepted()) onClose_(this);
    }

private:
    std::function<void(QWidget*)> onClose_;
};

// Close and minimise, as a window menu would offer them.
void addWindowShortcuts(QWidget* window) {
    const auto add = [window](QKeySequence key, auto action) {
        auto* item = new QAction(window);
        item->setShortcut(key);
        // Window context makes the key act on the window that holds the action, so Ctrl+W in one
        // window does not close another.
        item->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(item, &QAction::triggered, window, [window, action] { action(window); });
        window->addAction(item);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_W), [](QWidget* w) { w->close(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_M), [](QWidget* w) { w->showMinimized(); });
}

void center(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace

WindowManager::WindowManager(QSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {}

WindowManager::~WindowManager() {
    // Deleting does not reach ManagedWindow::closeEvent, so windowWillClose cannot erase entries
    // while this loop walks the map. A null pointer means the window was destroyed elsewhere.
    for (auto& [kind, window] : windows_) {
        if (!window) continue;
        settings_.setValue(autosaveName(kind), window->saveGeometry());
        delete window.data();
    }
}

QString WindowManager::autosaveName(Kind kind) {
    return QStringLiteral("Corvane.") + QString::fromUtf8(rawValue(kind));
}

QWidget* WindowManager::window(Kind kind) const {
    const auto found = windows_.find(kind);
    return found == windows_.end() ? nullptr : found->second.data();
}

void WindowManager::show(Kind kind, const QString& title, bool resizable, QSize size,
                         const ContentFactory& content) {
    if (QWidget* open = window(kind)) {
        present(open);
        return;
    }
    auto* window = new ManagedWindow([this](QWidget* closing) { windowWillClose(closing); });
    // CustomizeWindowHint drops the default title bar controls, so each wanted one is listed;
    // maximise is added for resizable windows.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint;
    if (resizable) flags |= Qt::WindowMaximizeButtonHint;
    window->setWindowFlags(flags);
    // Only the quit action ends the program, never the last window closing.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setWindowTitle(title);
    window->setWindowIcon(AppIcon::icon());
    addWindowShortcuts(window);
    window->setObjectName(QString::fromUtf8(rawValue(kind)));

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The factory runs once per created window, and adding its widget to the layout gives it to
    // the window.
    QWidget* body = content ? content() : nullptr;
    layout->addWidget(body ? body : new QWidget);
    if (resizable) {
        window->resize(size);
    } else {
        window->setFixedSize(size);
    }
    // Restoring follows sizing so that a saved frame replaces the default size. With nothing saved
    // the byte array is empty, restoring fails and the window is centred.
    if (!window->restoreGeometry(settings_.value(autosaveName(kind)).toByteArray())) {
        center(window);
    }
    windows_[kind] = window;
    present(window);
}

void WindowManager::close(Kind kind) {
    if (QWidget* open = window(kind)) open->close();
}

void WindowManager::present(QWidget* window) {
    if (!activatesApp) {
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->raise();
        return;
    }
    // Listeners connected directly hear of the regular policy before the window appears.
    setActivationPolicy(ActivationPolicy::regular);
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    // Clears just the minimised bit, so a maximised window comes back maximised.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void WindowManager::windowWillClose(QWidget* window) {
    for (auto entry = windows_.begin(); entry != windows_.end(); ++entry) {
        // Erasing invalidates the iterator, hence the break below. The window is still inside its
        // own closeEvent here, so its deletion has to wait for the event loop.
        if (entry->second != window) continue;
        settings_.setValue(autosaveName(entry->first), window->saveGeometry());
        windows_.erase(entry);
        window->deleteLater();
        break;
    }
    // One turn later, once the closing window is gone.
    QMetaObject::invokeMethod(this, &WindowManager::revertActivationPolicyIfIdle,
                              Qt::QueuedConnection);
}

void WindowManager::revertActivationPolicyIfIdle() {
    // Tested when the queued call runs: a window opened since the close keeps the policy regular.
    const bool idle = std::all_of(windows_.begin(), windows_.end(),
                                  [](const auto& entry) { return entry.second.isNull(); });
    if (!keepsDockIcon && idle) setActivationPolicy(ActivationPolicy::accessory);
}

void WindowManager::setActivationPolicy(ActivationPolicy policy) {
    if (policy == policy_) return;
    // Stored before the signal, so a slot that asks activationPolicy() gets the new value.
    policy_ = policy;
    emit activationPolicyChanged(policy);
}

}  // namespace corvane
