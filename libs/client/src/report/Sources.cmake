set(VLT_CLIENT_REPORT_SOURCES
    ../../include/vlt/client/report/ReportFigures.h
    ../../include/vlt/client/report/ResultExport.h
    ReportFigures.cpp
    ResultExport.cpp)
