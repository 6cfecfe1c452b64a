// SPDX-License-Identifier: MIT
#pragma once
// The X11 startup-notification protocol's message types: a message goes to
// the root window in client messages of 20 bytes, the first of type
// _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, ending with a NUL.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace startupinfo {

constexpr std::size_t kPieceSize = 20;

inline xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

inline xcb_atom_t BeginAtom(xcb_connection_t* connection) {
    return InternAtom(connection, "_NET_STARTUP_INFO_BEGIN");
}

inline xcb_atom_t MoreAtom(xcb_connection_t* connection) {
    return InternAtom(connection, "_NET_STARTUP_INFO");
}

}  // namespace startupinfo
