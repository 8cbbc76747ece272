# vorlin_add_test(<name> SOURCES <files...> LIBS <targets...> [BACKEND] [TIMEOUT <s>])
# One QtTest executable run by CTest. Widget tests run offscreen. BACKEND tests need the local backend
# that the `local_backend` fixture starts once per CTest run; they find it through the file named by
# VORLIN_LOCAL_BACKEND_ENV.
set(VORLIN_LOCAL_BACKEND_DIR ${CMAKE_BINARY_DIR}/local-backend)
set(VORLIN_LOCAL_BACKEND_ENV ${VORLIN_LOCAL_BACKEND_DIR}/env)
# Each test's own data folder, so that nothing a test keeps lands in the user's.
set(VORLIN_TEST_DATA_DIR ${CMAKE_BINARY_DIR}/test-data)

function(vorlin_add_test name)
    cmake_parse_arguments(T "BACKEND" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VORLIN_NO_SCHEME_REGISTRATION=1;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache;XDG_DATA_HOME=${VORLIN_TEST_DATA_DIR}/${name};VORLIN_LOCAL_BACKEND_ENV=${VORLIN_LOCAL_BACKEND_ENV};VORLIN_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_LOGGING_RULES=qt.qpa.*=false")
    if(T_BACKEND)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED local_backend)
    endif()
endfunction()
