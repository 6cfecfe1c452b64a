# SPDX-License-Identifier: MIT
# The runs' logic on fake printers.
function(usbrefirm_run_test target source)
  add_executable(${target} ${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE USBREFIRM_TEST_TMPDIR="${USBREFIRM_TEST_TMPDIR}")
  target_link_libraries(${target} PRIVATE usbrefirm_run usbrefirm_printer_fakes usbrefirm_private_locks
                        GTest::gtest_main)
  gtest_discover_tests(${target} TEST_PREFIX "run."
    PROPERTIES ENVIRONMENT "TMPDIR=${USBREFIRM_TEST_TMPDIR}")
endfunction()

usbrefirm_run_test(usbrefirm_unattended_run_tests UnattendedRunTest.cpp)
usbrefirm_run_test(usbrefirm_interactive_run_tests InteractiveRunTest.cpp)
usbrefirm_run_test(usbrefirm_run_voice_tests RunVoiceTest.cpp)
