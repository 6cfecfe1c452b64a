# SPDX-License-Identifier: MIT
# The message format helper (plain C++, no Qt).
add_executable(usbrefirm_message_format_test MessageFormatTest.cpp)
target_link_libraries(usbrefirm_message_format_test PRIVATE usbrefirm_config GTest::gtest_main)
gtest_discover_tests(usbrefirm_message_format_test TEST_PREFIX "config.")
