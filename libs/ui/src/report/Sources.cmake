set(VLT_UI_REPORT_SOURCES
    ../../include/vlt/ui/report/StatisticsChart.h
    StatisticsChart.cpp)
