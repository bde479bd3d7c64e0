set(VLT_CLIENT_WINDOW_SOURCES MainWindowInit.cpp RiverTick.cpp ShellRules.cpp)
