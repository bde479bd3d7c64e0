set(VLT_CLIENT_RESULTS_SOURCES FileStateWords.cpp ResultBook.cpp ResultBookActions.cpp ResultBookMenu.cpp ResultBookParts.h ResultCounters.cpp ResultListDocument.cpp WideViewBook.cpp)
