# kivo_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [ENV K=V ...] [TIMEOUT s] [LABELS l ...])
# One QTest executable per test class, run headless by ctest.
function(kivo_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE kivo_common Qt6::Test ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE KIVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 KIVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # The embedded browser module lives next to KivoClient, not next to the tests.
    if(TARGET KivoBrowser)
        list(APPEND T_ENV "KIVO_BROWSER_MODULE=$<TARGET_FILE:KivoBrowser>")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;LC_ALL=C.UTF-8;${T_ENV}")
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# kivo_add_library(name [QT Widgets ...] SOURCES ... DEPS ...): one static library per folder.
function(kivo_add_library NAME)
    cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${NAME} STATIC ${L_SOURCES})
    target_link_libraries(${NAME} PUBLIC kivo_common ${L_DEPS})
    target_include_directories(${NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
