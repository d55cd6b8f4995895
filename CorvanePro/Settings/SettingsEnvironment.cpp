/*
 * Fills each part of the environment that a caller left empty with this desktop's own behaviour,
 * and runs the folder dialog behind the default picker. resolved() works on a copy, so parts
 * already set, such as a test's, are kept and the original is unchanged.
 */
#include "CorvanePro/Settings/SettingsEnvironment.h"

#include <QDesktopServices>
#include <QFileDialog>

#include "CorvanePro/Services/Jump/FreedesktopFileManager.h"
#include "CorvanePro/Services/Jump/JumpEngine.h"

namespace corvane {

std::optional<QString> DialogFolderPicker::chooseFolder(const FolderRequest& request,
                                                        QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    QFileDialog::Options options = QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog;
    // ReadOnly takes away the dialog's means of creating folders, so it is set unless the request
    // allows that.
    if (!request.canCreateFolders) options |= QFileDialog::ReadOnly;
    dialog.setOptions(options);
    if (request.showsHiddenFiles) dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (!request.startFolder.isEmpty()) dialog.setDirectory(request.startFolder);
    // exec() blocks until the dialog closes; a cancel and an empty selection both come back as
    // nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir(dialog.selectedFiles().constFirst()).absolutePath();
}

SettingsEnvironment SettingsEnvironment::resolved() const {
    SettingsEnvironment result = *this;
    if (!result.folderPicker) result.folderPicker = std::make_shared<DialogFolderPicker>();
    if (!result.loginItem) result.loginItem = [] { return LaunchAtLogin::forCurrentUser(); };
    if (!result.isWindowControlAvailable) {
        // The callback shares ownership of the engine and asks isTrusted() anew at each call.
        std::shared_ptr<const JumpEngine> engine = JumpEngine::forThisDesktop();
        result.isWindowControlAvailable = [engine] { return engine->isTrusted(); };
    }
    if (!result.openUrl) result.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!result.reveal) {
        auto files = FreedesktopFileManager::forThisDesktop();
        result.reveal = [files](const QString& path) { files->reveal(path); };
    }
    return result;
}

}  // namespace corvane
