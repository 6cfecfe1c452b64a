# Settings of the tests that build windows: the offscreen platform, scratch
# folders in the build tree and, under ThreadSanitizer, the narrow suppressions
# for Qt (which is not built with it) of tests/tsan.supp, compiled into the
# test program so that no environment list is needed.
function(usbrefirm_window_test target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/QtGuiTestMain.cpp)
  target_compile_definitions(${target} PRIVATE
    USBREFIRM_TEST_TMPDIR="${USBREFIRM_TEST_TMPDIR}"
    USBREFIRM_TSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/tsan.supp")
  target_link_libraries(${target} PRIVATE GTest::gtest)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
