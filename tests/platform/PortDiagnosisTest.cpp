// Why a port would not open, on real pseudo-terminals and files: missing, held
// by another open, refused to a user outside the device's group (a child
// process that gives up root), and a refusal played through the serial
// component's diagnosis for what the test user cannot get by itself.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/PortDiagnosis.h"
#include "platform/QtComm.h"
#include "support/ChildProcess.h"

namespace {

struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string name;
    PtyPair() {
        char buffer[256] = {};
        if (openpty(&master, &slave, buffer, nullptr, nullptr) == 0) name = buffer;
    }
    ~PtyPair() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

gid_t GroupId(const char* name) {
    const group* g = getgrnam(name);
    return g ? g->gr_gid : static_cast<gid_t>(-1);
}

TEST(PortDiagnosis, AMissingDeviceIsMissing) {
    QtComm comm;
    EXPECT_FALSE(comm.OpenCommon("/dev/ttyBrevalonNoSuchPort", 115200));
    const PortOpenCause cause = comm.LastOpenCause();
    EXPECT_EQ(cause.Port, "/dev/ttyBrevalonNoSuchPort");
    EXPECT_EQ(cause.Fault, PortFault::Missing);
}

TEST(PortDiagnosis, APortHeldByAnotherOpenIsInUseAndNamesModemManagerWhenItRuns) {
    PtyPair pty;
    ASSERT_FALSE(pty.name.empty());
    QtComm holder;
    ASSERT_TRUE(holder.OpenCommon(pty.name, 115200));

    QtComm second;
    PortDiagnosis diagnosis = SystemPortDiagnosis();
    diagnosis.PortGrabber = [] { return std::string(); };
    second.SetPortDiagnosis(diagnosis);
    EXPECT_FALSE(second.OpenCommon(pty.name, 115200));
    EXPECT_EQ(second.LastOpenCause().Fault, PortFault::InUse);
    EXPECT_EQ(second.LastOpenCause().Holder, "");

    diagnosis.PortGrabber = [] { return std::string("ModemManager"); };
    second.SetPortDiagnosis(diagnosis);
    EXPECT_FALSE(second.OpenCommon(pty.name, 115200));
    EXPECT_EQ(second.LastOpenCause().Fault, PortFault::InUse);
    EXPECT_EQ(second.LastOpenCause().Holder, "ModemManager");

    // Once the holder lets go, the port opens and the cause is gone.
    holder.StopComm();
    EXPECT_TRUE(second.OpenCommon(pty.name, 115200));
    EXPECT_EQ(second.LastOpenCause().Fault, PortFault::None);
    second.StopComm();
}

TEST(PortDiagnosis, ARefusedOpenNamesTheGroupThatOwnsTheDevice) {
    // The refusal is played (the tests run as root, who is never refused); the
    // device and its group are real.
    const gid_t dialout = GroupId("dialout");
    if (dialout == static_cast<gid_t>(-1)) GTEST_SKIP() << "no dialout group here";
    PtyPair pty;
    ASSERT_FALSE(pty.name.empty());
    ASSERT_EQ(chown(pty.name.c_str(), 0, dialout), 0);
    ASSERT_EQ(chmod(pty.name.c_str(), 0660), 0);

    QtComm comm;
    PortDiagnosis diagnosis = SystemPortDiagnosis();
    diagnosis.TryOpen = [](const std::string&) { return EACCES; };
    comm.SetPortDiagnosis(diagnosis);
    QtComm holder;  // makes the serial library refuse as well
    ASSERT_TRUE(holder.OpenCommon(pty.name, 115200));
    EXPECT_FALSE(comm.OpenCommon(pty.name, 115200));
    const PortOpenCause cause = comm.LastOpenCause();
    EXPECT_EQ(cause.Fault, PortFault::NoPermission);
    EXPECT_EQ(cause.Group, "dialout");
    holder.StopComm();
}

TEST(PortDiagnosis, AUserOutsideTheGroupIsRefusedAndToldWhichGroupToJoin) {
    if (!CanRunAsOrdinaryUser()) GTEST_SKIP() << "needs root to become another user";
    const gid_t dialout = GroupId("dialout");
    if (dialout == static_cast<gid_t>(-1)) GTEST_SKIP() << "no dialout group here";
    PtyPair pty;
    ASSERT_FALSE(pty.name.empty());
    ASSERT_EQ(chown(pty.name.c_str(), 0, dialout), 0);
    ASSERT_EQ(chmod(pty.name.c_str(), 0660), 0);

    // Each check is an exit code of the child: 0 all held.
    const int code = RunInChild({.ordinaryUser = true}, [&] {
        const PortOpenCause cause = DiagnosePortOpen(pty.name, SerialOpenError::Permission,
                                                     "Permission denied", SystemPortDiagnosis());
        if (cause.Fault != PortFault::NoPermission) return 1;
        if (cause.Group != "dialout") return 2;
        if (cause.ListedInGroup) return 3;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(PortDiagnosis, ADeviceOnlyRootMayOpenNamesNoGroup) {
    PtyPair pty;
    ASSERT_FALSE(pty.name.empty());
    ASSERT_EQ(chown(pty.name.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(pty.name.c_str(), 0600), 0);
    EXPECT_EQ(DeviceGroup(pty.name), "");
    EXPECT_EQ(PortDevicePath("ttyACM0"), "/dev/ttyACM0");
    EXPECT_EQ(PortDevicePath("/dev/pts/4"), "/dev/pts/4");
}

}  // namespace
