set(VLT_CLIENT_REQUEST_SOURCES
    CrossThreadPrompt.cpp
    EngineApi.cpp
    ScanSession.cpp
    ScanCompletion.cpp
    ScanController.cpp
    ScanRules.cpp
    ThreadMultiTest.cpp)
