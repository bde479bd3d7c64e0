# Sources of this reader (relative to this folder) and the libraries it links. poppler and
# tesseract stay out of them: they live in two modules the helper opens only for a PDF or an
# image, so that a plain-text task starts without them.
set(VLT_EXTRACT_AREA_SOURCES
    ImageText.cpp
    ModuleLoader.cpp
    ModuleText.cpp
    PdfDocuments.cpp)
set(VLT_EXTRACT_AREA_DEPS ${CMAKE_DL_LIBS})

find_package(PkgConfig REQUIRED)
pkg_check_modules(VLT_POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(VLT_OCR_LIBS REQUIRED IMPORTED_TARGET tesseract lept)

# vlt_media_module(name SOURCES ... DEPS ...): a loadable module beside the programs, exporting
# only its entry function.
function(vlt_media_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        AUTOMOC OFF)
    target_link_libraries(${name} PRIVATE vlt_options ${ARG_DEPS})
endfunction()

vlt_media_module(vlt_pdf SOURCES ${CMAKE_CURRENT_LIST_DIR}/pdf/PdfModule.cpp DEPS PkgConfig::VLT_POPPLER_CPP)
vlt_media_module(vlt_ocr
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ocr/OcrModule.cpp ${CMAKE_CURRENT_LIST_DIR}/ocr/ImageHeaders.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ocr/PixelGuard.cpp
    DEPS PkgConfig::VLT_OCR_LIBS)
