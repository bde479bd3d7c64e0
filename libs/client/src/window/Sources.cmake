set(VLT_CLIENT_WINDOW_SOURCES MainWindowInit.cpp ShellRules.cpp)
