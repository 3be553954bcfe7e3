# tidewick_test(<name> SOURCES <files...> LIBS <targets...> [SLOW <Suite.Test...>] [SERIAL <Suite.Test...>])
# One GoogleTest executable, registered with CTest. Every test runs headless,
# with its own application-data, configuration and runtime folders, so no test
# touches the user's settings, logs or registry. The test main sets
# TIDEWICK_SOURCE_DIR, TIDEWICK_BIN_DIR and TIDEWICK_TEST_OUTPUT when the
# environment does not (one ENVIRONMENT item is all gtest_discover_tests keeps).
# The tests named under SLOW (those that run for seconds or measure real time)
# carry the CTest label `slow`: `ctest -LE slow` leaves them out. Those named
# under SERIAL are slow too and run with no other test beside them: they load
# the machine's processors themselves (busy threads beside a capture), and a
# second test's load on top would make a machine no station is.
function(tidewick_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;SLOW;SERIAL" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} tw_testsupport GTest::gtest GTest::gmock)
    # The tests' own code unoptimised and with line tables only, in every
    # build: it builds in about half the time, and the code under test keeps
    # its optimisation and its full debugging information.
    target_compile_options(${name} PRIVATE -O0 -g1)
    if(TIDEWICK_TSAN)
        # GLib and GStreamer below the capture road are not instrumented, and
        # Qt Gui is kept off Qt's thread pool (the file says why).
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/capturelib/TsanSuppressions.cpp)
        # It declares GLib's lock functions its own way: never in one unity
        # file with a test that includes GLib's headers.
        set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/capturelib/TsanSuppressions.cpp
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        # Its GLib lock functions must answer GStreamer's calls also where the
        # test program itself links nothing of GLib.
        foreach(_sym g_mutex_lock g_mutex_trylock g_mutex_unlock g_cond_wait g_cond_wait_until
                     g_rec_mutex_init g_rec_mutex_lock g_rec_mutex_trylock)
            target_link_options(${name} PRIVATE "LINKER:--export-dynamic-symbol=${_sym}")
        endforeach()
    endif()
    if(T_SLOW OR T_SERIAL)
        set(_apart ${T_SLOW} ${T_SERIAL})
        list(JOIN _apart ":" _apart)
        gtest_discover_tests(${name}
            DISCOVERY_TIMEOUT 60
            TEST_FILTER "-${_apart}"
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        if(T_SLOW)
            list(JOIN T_SLOW ":" _slow)
            gtest_discover_tests(${name}
                DISCOVERY_TIMEOUT 60
                TEST_FILTER "${_slow}"
                PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS slow)
        endif()
        if(T_SERIAL)
            list(JOIN T_SERIAL ":" _serial)
            gtest_discover_tests(${name}
                DISCOVERY_TIMEOUT 60
                TEST_FILTER "${_serial}"
                PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS slow RUN_SERIAL TRUE)
        endif()
    else()
        gtest_discover_tests(${name}
            DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
endfunction()

# tidewick_x11_test(<test name> <program target> <screen, e.g. 1280x1024>)
# A test program that needs a real X display: run on an Xvfb screen of the
# given size of its own, with openbox managing its windows as on the
# operator's desktop (the shared wrapper starts both and waits until openbox
# manages the display). Where the machine has no Xvfb it is left out.
# Its budget fits a machine whose cores are shared with other tests and
# sanitizer builds, where the program runs several times slower.
function(tidewick_x11_test name program screen)
    find_program(XVFB Xvfb)
    if(NOT XVFB)
        return()
    endif()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME ${name}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/support/x_display.py --screen ${screen}
                     $<TARGET_FILE:${program}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 300)
endfunction()
