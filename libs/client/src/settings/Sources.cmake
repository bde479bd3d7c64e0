set(VLT_CLIENT_SETTINGS_SOURCES
    ../../include/vlt/client/settings/Autostart.h
    ../../include/vlt/client/settings/PasswordRules.h
    ../../include/vlt/client/settings/SettingsForm.h
    ../../include/vlt/client/settings/SettingsMessages.h
    Autostart.cpp
    PasswordRules.cpp
    SettingsForm.cpp)
