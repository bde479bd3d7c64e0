set(VLT_UI_SETTINGS_SOURCES
    ../../include/vlt/ui/settings/SettingsNotebook.h
    SettingsNotebook.cpp)
