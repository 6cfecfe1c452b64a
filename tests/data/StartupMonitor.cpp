// SPDX-License-Identifier: MIT
// Watches the X display's root window for a startup-notification message, as
// a desktop's launcher does, and prints the first complete one on standard
// output. Prints "ready" once it watches; exits 1 when no message came within
// the seconds given (default 20).

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "app/launcher/StartupInfo.h"

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t begin = startupinfo::BeginAtom(connection);
    const xcb_atom_t more = startupinfo::MoreAtom(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Checked, so that "ready" means the server already delivers to it.
    const xcb_void_cookie_t watching =
        xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(connection, watching)) {
        std::free(error);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    std::map<xcb_window_t, std::string> partial;  // by sending window
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, 100);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event,
                                                                                   &std::free);
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->type != begin && message->type != more) continue;
            std::string& text = partial[message->window];
            if (message->type == begin) text.clear();
            const char* bytes = reinterpret_cast<const char*>(message->data.data8);
            const std::size_t length = strnlen(bytes, startupinfo::kPieceSize);
            text.append(bytes, length);
            if (length < startupinfo::kPieceSize) {
                std::printf("%s\n", text.c_str());
                xcb_disconnect(connection);
                return 0;
            }
        }
        if (xcb_connection_has_error(connection) != 0) break;
    }
    xcb_disconnect(connection);
    return 1;
}
