# SPDX-License-Identifier: MIT
# Settings of the tests that build windows: the widget test entry point (offscreen
# platform) and scratch folders in the build tree.
function(usbrefirm_window_test target)
  target_compile_definitions(${target} PRIVATE USBREFIRM_TEST_TMPDIR="${USBREFIRM_TEST_TMPDIR}")
  target_link_libraries(${target} PRIVATE usbrefirm_gui_test_main)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS gui)
endfunction()
