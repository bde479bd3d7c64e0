set(VLT_CLIENT_STARTUP_SOURCES
    DataKey.cpp
    DeploymentConfig.cpp
    IntegrityManifest.cpp
    Provisioning.cpp
    SettingsDocument.cpp
    SettingsFile.cpp
    Startup.cpp)
