set(VLT_UI_SHELL_SOURCES
    ../../include/vlt/ui/shell/ShellIcons.h
    ../../include/vlt/ui/shell/ShellTray.h
    ../../include/vlt/ui/shell/TFormAlert.h
    MainWindowLayout.cpp
    ShellIcons.cpp
    ShellTray.cpp
    TFormAlert.cpp)
