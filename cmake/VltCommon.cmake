# One interface target carries the language level, warnings and Qt safety defines for every
# target of the project.
add_library(vlt_options INTERFACE)
target_compile_features(vlt_options INTERFACE cxx_std_20)
target_compile_options(vlt_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
target_compile_definitions(vlt_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_USE_QSTRINGBUILDER QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(VLT_WERROR)
    target_compile_options(vlt_options INTERFACE -Werror)
endif()
if(VLT_SANITIZE)
    target_compile_options(vlt_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(vlt_options INTERFACE -fsanitize=address,undefined)
endif()
if(VLT_FUZZ)
    # Why: libFuzzer steers by the coverage of the code under test, which lives in the libraries;
    # without this only the fuzz target's own file would be instrumented.
    target_compile_options(vlt_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# vlt_add_library(name SOURCES ... DEPS ...): a static library with public headers under include/.
function(vlt_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    add_library(vlt::${name} ALIAS ${name})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vlt_options ${ARG_PRIVATE_DEPS})
endfunction()

# vlt_add_test(name [OWN_MAIN] SOURCES ... DEPS ...): a GoogleTest executable registered with
# CTest. OWN_MAIN: the sources bring main() (for tests that need an application object).
function(vlt_add_test name)
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE vlt_options GTest::gtest ${ARG_DEPS})
    else()
        target_link_libraries(${name} PRIVATE vlt_options GTest::gtest GTest::gtest_main ${ARG_DEPS})
    endif()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VLT_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
