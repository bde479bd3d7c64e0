set(VLT_UI_REPORT_SOURCES
    ../../include/vlt/ui/report/ScanReport.h
    ../../include/vlt/ui/report/StatisticsChart.h
    ScanReport.cpp
    StatisticsChart.cpp)
