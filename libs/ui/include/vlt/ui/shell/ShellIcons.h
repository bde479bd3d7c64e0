#pragma once

#include <QIcon>

namespace vlt::ui {

// The pictures of the menu strip and the tray, drawn at every size they are asked for.
enum class ShellPicture
{
    Scan,      // a magnifier over a page
    Results,   // a list with check marks
    Settings,  // a gear
    Program,   // the program's shield, for the window and the tray
};

// The icon of `picture` in the program's colours.
[[nodiscard]] QIcon shellIcon(ShellPicture picture);

}  // namespace vlt::ui
