set(VLT_CLIENT_FOUNDATION_SOURCES
    FileHelpers.cpp
    InterfaceTemplates.cpp
    ListFile.cpp
    PendingLog.cpp
    RegistryHelpers.cpp
    TemplateMessages.cpp
    TextFields.cpp)
