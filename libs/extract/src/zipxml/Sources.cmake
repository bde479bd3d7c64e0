# Sources of this reader (relative to this folder) and the libraries it links.
find_package(LibArchive REQUIRED)
find_package(pugixml REQUIRED)
set(VLT_EXTRACT_AREA_SOURCES
    ZipArchive.cpp
    XmlText.cpp
    ZipDocuments.cpp)
set(VLT_EXTRACT_AREA_DEPS LibArchive::LibArchive pugixml::pugixml)
