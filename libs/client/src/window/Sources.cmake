set(VLT_CLIENT_WINDOW_SOURCES MainWindowInit.cpp RemoteScanRequest.cpp RiverTick.cpp ShellRules.cpp)
