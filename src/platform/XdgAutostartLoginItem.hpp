#pragma once

#include <optional>

#include <QString>

#include "store/system/LoginItemService.hpp"

namespace tallyglass {

// Launch at login through an XDG autostart entry, tallyglass.desktop in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart by default). The entry is the
// registration: present and usable means enabled; an entry the user switched off
// (Hidden, X-GNOME-Autostart-enabled=false) means not registered; an entry that
// would start nothing means not found.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    // `executablePath` is what the entry starts. `configHome` stands for
    // $XDG_CONFIG_HOME; when empty it is read from the environment at each use.
    explicit XdgAutostartLoginItem(QString executablePath, QString configHome = {});
    // This running program.
    [[nodiscard]] static XdgAutostartLoginItem forThisProgram();

    [[nodiscard]] QString entryPath() const;

    [[nodiscard]] LoginItemStatus status() const override;
    void registerItem() override;
    void unregisterItem() override;

    static constexpr const char* entryFileName = "tallyglass.desktop";

private:
    QString m_executablePath;
    QString m_configHome;
};

// The Exec value that starts `program` with no arguments: quoted as the desktop
// entry format asks, then escaped as a string value.
[[nodiscard]] QString desktopExecValue(const QString& program);
// The program an Exec value starts; absent when the value is malformed.
[[nodiscard]] std::optional<QString> desktopExecProgram(const QString& execValue);

}  // namespace tallyglass
