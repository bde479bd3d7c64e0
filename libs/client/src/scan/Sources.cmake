set(VLT_CLIENT_SCAN_SOURCES
    FilterLink.cpp)
