// SPDX-License-Identifier: MIT
// Plain sysfs reads on a folder laid out as sysfs lays out a usblp node: the
// class link resolved to the device's own folder, the node named in uevent,
// attributes without their line ends.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/SysfsDevice.h"

namespace {

namespace fs = std::filesystem;
namespace sysfs = platform::sysfs;

// Builds a small folder tree shaped like sysfs for each test and checks what the sysfs functions
// read back from it. SetUp lays down a device folder, an lp0 node below it and a class link to
// that node; the tests then add attribute files and links before they query. The tree is new for
// each test and removed afterwards, so nothing carries over. A missing file or link is expected as
// nullopt, which is kept apart from an empty file that gives an empty string.
class SysfsDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        root = (fs::temp_directory_path() / ("usbrefirm-sysfs-" + std::to_string(random()))).string();
        usbDevice = root + "/devices/usb1/1-2";
        node = usbDevice + "/1-2:1.0/usbmisc/lp0";
        fs::create_directories(node);
        fs::create_directories(root + "/class/usbmisc");
        // The target is relative to the folder that holds the link: from class/usbmisc two steps
        // up reach root, then devices follows.
        fs::create_symlink("../../devices/usb1/1-2/1-2:1.0/usbmisc/lp0", root + "/class/usbmisc/lp0");
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed removal there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    static void Write(const std::string& path, const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before a test reads the file.
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string root;
    std::string usbDevice;
    std::string node;
};

TEST_F(SysfsDeviceTest, ClassLinkLeadsToTheDeviceFolderAndItsParents) {
    EXPECT_EQ(sysfs::LinkTarget(root + "/class/usbmisc/lp0"), node);
    EXPECT_EQ(sysfs::LinkTarget(root + "/class/usbmisc/lp1"), std::nullopt);
    // Going up from lp0 gives usbmisc, then 1-2:1.0, then 1-2, the device folder.
    EXPECT_EQ(sysfs::Parent(sysfs::Parent(sysfs::Parent(node))), usbDevice);
    EXPECT_EQ(sysfs::Name(node), "lp0");
    // An absolute target with "." and ".." in it must come back in its plain form.
    fs::create_symlink(root + "/devices/usb1/./1-2/../1-2", root + "/class/usbmisc/lp2");
    EXPECT_EQ(sysfs::LinkTarget(root + "/class/usbmisc/lp2"), usbDevice);
}

TEST_F(SysfsDeviceTest, DeviceNodeComesFromUeventsDevname) {
    struct Case {
        const char* uevent;
        std::optional<std::string> node;
    };
    const Case cases[] = {
        {"MAJOR=180\nMINOR=0\nDEVNAME=usb/lp0\n", "/dev/usb/lp0"},
        {"DEVNAME=/dev/usb/lp3", "/dev/usb/lp3"},  // as an emulated sysfs may give it
        {"MAJOR=180\nMINOR=0\n", std::nullopt},
        {"DEVNAME=\n", std::nullopt},
        {"XDEVNAME=usb/lp0\n", std::nullopt},
    };
    for (const Case& c : cases) {
        // Opening the stream truncates the file, so nothing of the case before is left.
        Write(node + "/uevent", c.uevent);
        EXPECT_EQ(sysfs::DeviceNode(node), c.node) << c.uevent;
    }
    fs::remove(node + "/uevent");
    EXPECT_EQ(sysfs::DeviceNode(node), std::nullopt);
}

TEST_F(SysfsDeviceTest, AttributesLoseOnlyTheirLineEnd) {
    Write(usbDevice + "/serial", "SN 01 \n");
    Write(usbDevice + "/devnum", "7\r\n");
    Write(usbDevice + "/product", "");
    EXPECT_EQ(sysfs::Attribute(usbDevice, "serial"), "SN 01 ");
    EXPECT_EQ(sysfs::Attribute(usbDevice, "devnum"), "7");
    EXPECT_EQ(sysfs::Attribute(usbDevice, "product"), "");
    EXPECT_EQ(sysfs::Attribute(usbDevice, "idVendor"), std::nullopt);
}

// Descriptors are binary and may be longer than a page: read whole, NUL bytes
// and all, up to the limit.
TEST_F(SysfsDeviceTest, FilesAreReadWholeUpToTheLimit) {
    std::string descriptors(9000, '\0');
    // With i % 7 the first byte and each seventh after it are NUL, so a read that took the content
    // as a C string would come back empty.
    for (std::size_t i = 0; i < descriptors.size(); ++i) descriptors[i] = static_cast<char>(i % 7);
    Write(usbDevice + "/descriptors", descriptors);
    EXPECT_EQ(sysfs::ReadFile(usbDevice, "descriptors", 1 << 20), descriptors);
    // A file longer than the limit is cut to its first 5000 bytes, not refused.
    EXPECT_EQ(sysfs::ReadFile(usbDevice, "descriptors", 5000), descriptors.substr(0, 5000));
    EXPECT_EQ(sysfs::ReadFile(usbDevice, "missing", 1 << 20), std::nullopt);
}

TEST_F(SysfsDeviceTest, LinkNamesAndChildren) {
    // The target does not exist in this tree, so the name has to come from the link's own text.
    fs::create_symlink("../../../bus/usb/drivers/usblp", usbDevice + "/1-2:1.0/driver");
    EXPECT_EQ(sysfs::LinkName(usbDevice + "/1-2:1.0", "driver"), "usblp");
    EXPECT_EQ(sysfs::LinkName(usbDevice, "driver"), std::nullopt);
    fs::create_directories(usbDevice + "/1-2:1.0/usbmisc/lp10");
    fs::create_directories(usbDevice + "/1-2:1.0/usbmisc/hiddev0");
    // lp0 is from SetUp; hiddev0 lacks the prefix. Comparing vectors also fixes the order.
    EXPECT_EQ(sysfs::Children(usbDevice + "/1-2:1.0/usbmisc", "lp"),
              (std::vector<std::string>{"lp0", "lp10"}));
    EXPECT_TRUE(sysfs::Children(usbDevice + "/1-2:1.1/usbmisc", "lp").empty());
}

}  // namespace
