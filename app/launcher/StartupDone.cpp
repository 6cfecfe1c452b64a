// SPDX-License-Identifier: MIT
// usbrefirm-startup-done: ends the desktop's launch feedback (the busy cursor,
// the task bar entry that waits) after a run that showed no window. An X11
// launcher that starts a program with startup notification hands it
// DESKTOP_STARTUP_ID and waits until a window of the program appears or until
// the program says "remove" with that id; usbrefirm-open has this program say
// it. Without the variable or an X display it does nothing.

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/launcher/StartupInfo.h"

namespace {

// A value of the message: quoted, with its quotes and backslashes escaped,
// where it holds a blank, a quote or a backslash.
std::string MessageValue(const std::string& value) {
    if (value.find_first_of(" \"\\") == std::string::npos) return value;
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// The message in its pieces, all from one window of the sender's own.
void SendStartupMessage(xcb_connection_t* connection, const xcb_screen_t& screen,
                        const std::string& message) {
    const xcb_atom_t begin = startupinfo::BeginAtom(connection);
    const xcb_atom_t more = startupinfo::MoreAtom(connection);
    const xcb_window_t sender = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, screen.root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string bytes = message + '\0';
    for (std::size_t offset = 0; offset < bytes.size(); offset += startupinfo::kPieceSize) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.data() + offset,
                    std::min(startupinfo::kPieceSize, bytes.size() - offset));
        xcb_send_event(connection, 0, screen.root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    // A round trip before the connection closes: the X server may drop the
    // requests still unread on a connection that the client has closed, so
    // the message is only sent once the server has answered a later request.
    const xcb_void_cookie_t destroyed = xcb_destroy_window_checked(connection, sender);
    std::free(xcb_request_check(connection, destroyed));
}

}  // namespace

int main() {
    const char* id = std::getenv("DESKTOP_STARTUP_ID");
    if (id == nullptr || id[0] == '\0') return 0;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) == 0) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem > 0) {
            SendStartupMessage(connection, *screens.data, "remove: ID=" + MessageValue(id));
        }
    }
    xcb_disconnect(connection);
    return 0;
}
