# Sources of this reader (relative to this folder) and the libraries it links.
set(VLT_EXTRACT_AREA_SOURCES ZipDocuments.cpp)
set(VLT_EXTRACT_AREA_DEPS)
