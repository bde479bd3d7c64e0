set(VLT_CLIENT_ARCHIVE_SOURCES
    ArchiveExtraction.cpp
    ArchiveReader.cpp)
