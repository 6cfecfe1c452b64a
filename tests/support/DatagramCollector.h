// SPDX-License-Identifier: MIT
#pragma once
// A datagram socket of the test's own that takes what the updater records
// (its journal entries or syslog lines) while an environment variable names it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/PackageScratch.h"

namespace packagetest {

// A datagram socket in a private folder, named by an environment variable
// while it lives, so that the updater (in this process or started by it)
// sends there.
class DatagramCollector {
public:
    // In a folder of its own, or (for tests of who may name one) in the given folder.
    explicit DatagramCollector(const char* variable, std::string folder = "")
        : m_variable(variable) {
        if (folder.empty()) folder = m_folder.Path().string();
        const std::string path = folder + "/socket";
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        ::setenv(m_variable, path.c_str(), 1);
    }
    ~DatagramCollector() {
        ::unsetenv(m_variable);
        ::close(m_socket);
    }
    DatagramCollector(const DatagramCollector&) = delete;
    DatagramCollector& operator=(const DatagramCollector&) = delete;

    // The datagrams that came since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> datagrams;
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t size = ::recv(m_socket, buffer.data(), buffer.size(), 0);
            if (size <= 0) return datagrams;
            datagrams.emplace_back(buffer.data(), static_cast<std::size_t>(size));
        }
    }

private:
    const char* m_variable;
    ScratchDir m_folder;
    int m_socket = -1;
};

}  // namespace packagetest
