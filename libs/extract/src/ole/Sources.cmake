# Sources of this reader (relative to this folder) and the libraries it links.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GSF REQUIRED IMPORTED_TARGET libgsf-1)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
set(VLT_EXTRACT_AREA_SOURCES
    Biff8Text.cpp
    HwpText.cpp
    OleDocuments.cpp
    OleStorage.cpp
    OleText.cpp
    PowerPointText.cpp
    WordText.cpp)
set(VLT_EXTRACT_AREA_DEPS PkgConfig::GSF ZLIB::ZLIB OpenSSL::Crypto)
