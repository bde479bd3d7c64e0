set(VLT_CLIENT_PROTECT_SOURCES FileProtection.cpp ModuleAdapters.cpp SecureDelete.cpp)
