#pragma once
// What the settings, welcome and guide windows use of the desktop besides the model and the
// shell's actions: folder pickers, the login item, window control, opening and revealing. Tests
// replace each part; an empty part means this desktop's own.

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "CorvanePro/Services/LoginItemService.h"

class QWidget;

namespace corvane {

struct FolderRequest {
    QString startFolder;
    QString acceptLabel;
    bool canCreateFolders = false;
    bool showsHiddenFiles = false;
};

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // The chosen folder's absolute path; nothing when the user cancelled.
    virtual std::optional<QString> chooseFolder(const FolderRequest& request, QWidget* parent) = 0;
};

// Qt's own folder dialog, so the accept label and hidden folders are honoured everywhere.
class DialogFolderPicker final : public FolderPicker {
public:
    std::optional<QString> chooseFolder(const FolderRequest& request, QWidget* parent) override;
};

struct SettingsEnvironment {
    std::shared_ptr<FolderPicker> folderPicker;
    std::function<LaunchAtLogin()> loginItem;
    // Whether windows of other applications can be raised; asked at every redraw.
    std::function<bool()> isWindowControlAvailable;
    std::function<void(const QUrl& url)> openUrl;
    // Shows the file selected in the file manager; may block, so it is called off the main
    // thread.
    std::function<void(const QString& path)> reveal;

    // Every empty part filled with this desktop's own.
    SettingsEnvironment resolved() const;
};

}  // namespace corvane
