#include "backup/restic_repository.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrow {
namespace {

// A laptop's mount table: the root, /home on its own partition, a USB drive whose label has a
// blank (written escaped by the kernel), and /media itself on a tmpfs.
constexpr const char* kMounts =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "30 22 259:3 / /home rw,relatime shared:2 - ext4 /dev/nvme0n1p3 rw\n"
    "40 22 0:50 / /media rw shared:3 - tmpfs tmpfs rw\n"
    "41 40 8:17 / /media/ann/My\\040Disk rw,nosuid,nodev shared:4 - exfat /dev/sdb1 rw\n";

TEST(ResticRepository, LocalRepositoriesKnowTheirDriveEvenWhenItIsUnplugged) {
    auto place = ResticRepository::classify("/media/ann/My Disk/restic/", kMounts);
    EXPECT_TRUE(place.local);
    EXPECT_EQ(place.folder, "/media/ann/My Disk/restic/");
    EXPECT_EQ(place.mountPoint, "/media/ann/My Disk");
    EXPECT_TRUE(place.mounted);
    EXPECT_EQ(place.watch,
              (std::vector<std::filesystem::path>{"/media/ann/My Disk/restic/snapshots",
                                                  "/media/ann/My Disk/restic/locks"}));
    EXPECT_FALSE(place.carriesCredentials);

    // Another drive at the usual place, not plugged in: /media is mounted, the drive is not.
    place = ResticRepository::classify("local:/media/ann/Backup/restic", kMounts);
    EXPECT_TRUE(place.local);
    EXPECT_EQ(place.folder, "/media/ann/Backup/restic");
    EXPECT_EQ(place.mountPoint, "/media/ann/Backup");
    EXPECT_FALSE(place.mounted);
    place = ResticRepository::classify("/run/media/ann/USB/r", kMounts);
    EXPECT_EQ(place.mountPoint, "/run/media/ann/USB");
    EXPECT_FALSE(place.mounted);
    place = ResticRepository::classify("/mnt/backup/r", kMounts);
    EXPECT_EQ(place.mountPoint, "/mnt/backup");
    EXPECT_FALSE(place.mounted);

    // A partition of its own that is not a removable drive's place; and the root file system.
    place = ResticRepository::classify("/home/ann/restic", kMounts);
    EXPECT_EQ(place.mountPoint, "/home");
    EXPECT_TRUE(place.mounted);
    place = ResticRepository::classify("/srv/restic", kMounts);
    EXPECT_FALSE(place.mountPoint);
    // "/homework" is not inside "/home".
    EXPECT_FALSE(ResticRepository::classify("/homework/r", kMounts).mountPoint);
}

TEST(ResticRepository, RemoteRepositoriesGiveAHostToProbeAndNeverShowAPassword) {
    struct Case {
        const char* repository;
        const char* scheme;
        std::optional<std::string> host;
        std::optional<int> port;
    };
    const Case cases[] = {
        {"sftp:ann@nas.local:/srv/restic", "sftp", "nas.local", 22},
        {"sftp:nas:/r", "sftp", "nas", 22},
        {"sftp://ann@nas.local:2222//srv/restic", "sftp", "nas.local", 2222},
        {"sftp://ann@[fd00::5]:2200/r", "sftp", "fd00::5", 2200},
        {"rest:https://ann:hunter2@backup.example:8000/ann/", "rest", "backup.example", 8000},
        {"rest:http://backup.example/", "rest", "backup.example", 80},
        {"rest:https://backup.example/", "rest", "backup.example", 443},
        {"s3:s3.amazonaws.com/bucket", "s3", "s3.amazonaws.com", 443},
        {"s3:http://minio:9000/bucket", "s3", "minio", 9000},
        {"b2:bucket:path", "b2", std::nullopt, std::nullopt},
        {"rclone:remote:path", "rclone", std::nullopt, std::nullopt},
        {"rest:https://host:99999/", "rest", "host", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto place = ResticRepository::classify(c.repository, kMounts);
        EXPECT_FALSE(place.local) << c.repository;
        EXPECT_EQ(place.scheme, c.scheme) << c.repository;
        EXPECT_EQ(place.host, c.host) << c.repository;
        EXPECT_EQ(place.port, c.port) << c.repository;
    }
    const auto secret =
        ResticRepository::classify("rest:https://ann:hunter2@backup.example:8000/ann/", kMounts);
    EXPECT_TRUE(secret.carriesCredentials);
    EXPECT_EQ(secret.display, "rest:https://ann@backup.example:8000/ann/");
    const auto plain = ResticRepository::classify("sftp:ann@nas:/r", kMounts);
    EXPECT_FALSE(plain.carriesCredentials);
    EXPECT_EQ(plain.display, "sftp:ann@nas:/r");
}

}  // namespace
}  // namespace kestrow
