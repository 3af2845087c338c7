// Started from the desktop's menu, the program keeps its files in a folder of its own.
#pragma once

#include <QString>
#include <QStringList>

namespace tavrel {

// The option the installed desktop entry passes.
inline constexpr const char* menu_start_option = "--menu";

// The folder for config.txt and error.log when started from the menu: $XDG_CONFIG_HOME/tavrel-events, or
// $HOME/.config/tavrel-events when XDG_CONFIG_HOME is unset, empty or relative. Empty when HOME is not an absolute
// path either.
QString menu_settings_folder();

// With the menu option among `arguments` (the program's, its name first), makes the settings folder with mode 0700
// when it is missing (and any missing folder above it, alike) and makes it the working folder, so that the
// settings file, the error log and the messages that name the working folder all follow. Without the option it
// does nothing: started from a terminal, the working folder stays the terminal's. Returns false when the folder
// cannot be made or entered, after saying why on standard error and in a message box; the program is to end.
// Call once the application object exists and before anything reads or writes a file in the working folder.
bool enter_settings_folder_when_started_from_menu(const QStringList& arguments);

} // namespace tavrel
