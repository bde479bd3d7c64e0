set(VLT_UI_RESULTS_SOURCES
    ../../include/vlt/ui/results/ResultPage.h
    ../../include/vlt/ui/results/TFormSubView.h
    ../../include/vlt/ui/results/TFormWideView.h
    ResultPage.cpp
    TFormSubView.cpp
    TFormWideView.cpp)
