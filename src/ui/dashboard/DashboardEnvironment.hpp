#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QUrl>

class QWidget;

namespace tallyglass {

// What the dashboard needs from the application shell: the keep-awake
// controller, the update check and the desktop. The shell lives above the widget
// layer, so it hands these in by overriding this class; the defaults stand for a
// shell that offers none of them.
class DashboardEnvironment : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual bool keepAwakeIsActive() const { return false; }
    // The remaining time; none while inactive or running until stopped.
    [[nodiscard]] virtual std::optional<QString> keepAwakeCountdownText() const { return std::nullopt; }
    // The toolbar's keep-awake button with its popover of controls; none when the
    // shell has no keep-awake controller.
    [[nodiscard]] virtual QWidget* makeKeepAwakeButton(QWidget* /*parent*/) { return nullptr; }
    // The keep-awake controls themselves, preferences shown and toggles drawn as
    // switches, for the tray panel's keep-awake page; none without a controller.
    [[nodiscard]] virtual QWidget* makeKeepAwakeControls(QWidget* /*parent*/) { return nullptr; }

    [[nodiscard]] virtual bool canCheckForUpdates() const { return false; }
    virtual void checkForUpdates() {}
    // The update framework's two automatic preferences as it reports them; none
    // while the program has no update framework. The setters hand a change to the
    // framework, which reports it back through updatesChanged().
    struct UpdatePreferences {
        bool checksAutomatically = false;
        bool installsAutomatically = false;
    };
    [[nodiscard]] virtual std::optional<UpdatePreferences> updatePreferences() const { return std::nullopt; }
    virtual void setChecksForUpdatesAutomatically(bool /*enabled*/) {}
    virtual void setInstallsUpdatesAutomatically(bool /*enabled*/) {}

    // The "Launch Tallyglass at login" switch with the registration's status;
    // none when the shell registers nothing.
    [[nodiscard]] virtual QWidget* makeLaunchAtLoginToggle(QWidget* /*parent*/) { return nullptr; }

    // Starts a refresh of everything the store watches and keeps no handle to it.
    virtual void refresh() {}
    // Brings the application in front of other applications.
    virtual void activateApplication() {}
    virtual void quit();
    virtual void openURL(const QUrl& url);
    // Shows `path` in the desktop's file manager: a file selected in its folder,
    // or a folder opened. Without a file manager service the folder is opened
    // with the desktop's handler for folders.
    virtual void showInFileManager(const QString& path);
    // Asks where to save a file: a dialog titled `title` proposing
    // `suggestedName`, limited to files of `nameFilter` and given `suffix` when
    // typed without one. None when the user cancels.
    [[nodiscard]] virtual std::optional<QString> chooseSaveLocation(QWidget* parent, const QString& title,
                                                                    const QString& suggestedName,
                                                                    const QString& nameFilter, const QString& suffix);

signals:
    void keepAwakeChanged();
    void updatesChanged();
};

}  // namespace tallyglass
