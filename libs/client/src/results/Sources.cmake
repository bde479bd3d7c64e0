set(VLT_CLIENT_RESULTS_SOURCES FileStateWords.cpp ResultBook.cpp ResultCounters.cpp ResultListDocument.cpp WideViewBook.cpp)
