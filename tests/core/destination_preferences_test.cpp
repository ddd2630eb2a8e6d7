#include "timemachine/preferences.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <sys/stat.h>

#include <chrono>

#include "support/deep_documents.h"
#include "support/recording_log_sink.h"
#include "support/temp_folder.h"
#include "support/url_credentials.h"

namespace kestrow {
namespace {

using Json = nlohmann::json;

WallTime at(double secondsSince2001) {
    return fromSecondsSinceReferenceDate(secondsSince2001);
}

// Dates of the settings file below, in seconds since 2001-01-01 00:00:00 UTC.
constexpr double kNov19_0305_30 = 816750330.0;
constexpr double kNov20_0200 = 816832800.0;
constexpr double kNov20_0310 = 816837000.0;
constexpr double kNov21_0200 = 816919200.0;
constexpr double kNov21_0315 = 816923700.0;  // 2026-11-21T03:15:00Z

// A settings file with a local encrypted disk, a stray non-dictionary entry and a network share
// that was used last, written by Python's plistlib: once as XML, once as a binary plist.
const std::string kSettingsXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">"
    "<dict><key>AutoBackup</key><true/><key>Destinations</key><array><dict>"
    "<key>AttemptDates</key><array><date>2026-11-21T03:15:00Z</date>"
    "<date>2026-11-19T03:05:30Z</date><date>2026-11-20T03:10:00Z</date></array>"
    "<key>BytesAvailable</key><integer>812345678912</integer><key>BytesUsed</key>"
    "<integer>1187654321088</integer><key>DestinationID</key>"
    "<string>B1E4C2A0-5F3D-4E7A-9C61-0D2B8F7E1A34</string><key>DestinationUUIDs</key><array>"
    "<string>6A1F0C3E-2B7D-4F11-8E90-5C4A3B2D1E0F</string></array>"
    "<key>FilesystemTypeName</key><string>apfs</string><key>LastKnownEncryptionState</key>"
    "<string>Encrypted</string><key>LastKnownVolumeName</key>"
    "<string>Backups of Studio</string><key>RESULT</key><integer>0</integer>"
    "<key>SnapshotDates</key><array><date>2026-11-19T03:05:30Z</date>"
    "<date>2026-11-20T03:10:00Z</date><date>2026-11-21T03:15:00Z</date></array></dict>"
    "<string>stray</string><dict><key>AttemptDates</key><array>"
    "<date>2026-11-20T02:00:00Z</date><date>2026-11-21T02:00:00Z</date></array>"
    "<key>BytesAvailable</key><integer>2000000000000</integer><key>BytesUsed</key>"
    "<integer>350000000000</integer><key>DestinationID</key>"
    "<string>7C3D9E21-4A5B-4C6D-8E7F-901A2B3C4D5E</string><key>LastKnownEncryptionState</key>"
    "<string>NotEncrypted</string><key>LastKnownVolumeName</key><string>TimeMachine</string>"
    "<key>NetworkURL</key><string>smb://tm@nas.local/TimeMachine</string><key>RESULT</key>"
    "<integer>19</integer><key>SnapshotDates</key><array><date>2026-11-20T02:00:00Z</date>"
    "</array></dict></array><key>LastDestinationID</key>"
    "<string>7C3D9E21-4A5B-4C6D-8E7F-901A2B3C4D5E</string><key>RequiresACPower</key>"
    "<false/></dict></plist>";

const std::string kSettingsBinary = std::string(
    "\x62\x70\x6C\x69\x73\x74\x30\x30\xD4\x01\x02\x03\x04\x05\x06\x28\x2E\x5A\x41\x75\x74\x6F"
    "\x42\x61\x63\x6B\x75\x70\x5C\x44\x65\x73\x74\x69\x6E\x61\x74\x69\x6F\x6E\x73\x5F\x10\x11"
    "\x4C\x61\x73\x74\x44\x65\x73\x74\x69\x6E\x61\x74\x69\x6F\x6E\x49\x44\x5F\x10\x0F\x52\x65"
    "\x71\x75\x69\x72\x65\x73\x41\x43\x50\x6F\x77\x65\x72\x09\xA3\x07\x20\x21\xDA\x08\x09\x0A"
    "\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x16\x17\x18\x19\x1B\x1C\x1D\x1E\x1F\x5C\x41\x74\x74\x65"
    "\x6D\x70\x74\x44\x61\x74\x65\x73\x5E\x42\x79\x74\x65\x73\x41\x76\x61\x69\x6C\x61\x62\x6C"
    "\x65\x59\x42\x79\x74\x65\x73\x55\x73\x65\x64\x5D\x44\x65\x73\x74\x69\x6E\x61\x74\x69\x6F"
    "\x6E\x49\x44\x5F\x10\x10\x44\x65\x73\x74\x69\x6E\x61\x74\x69\x6F\x6E\x55\x55\x49\x44\x73"
    "\x5F\x10\x12\x46\x69\x6C\x65\x73\x79\x73\x74\x65\x6D\x54\x79\x70\x65\x4E\x61\x6D\x65\x5F"
    "\x10\x18\x4C\x61\x73\x74\x4B\x6E\x6F\x77\x6E\x45\x6E\x63\x72\x79\x70\x74\x69\x6F\x6E\x53"
    "\x74\x61\x74\x65\x5F\x10\x13\x4C\x61\x73\x74\x4B\x6E\x6F\x77\x6E\x56\x6F\x6C\x75\x6D\x65"
    "\x4E\x61\x6D\x65\x56\x52\x45\x53\x55\x4C\x54\x5D\x53\x6E\x61\x70\x73\x68\x6F\x74\x44\x61"
    "\x74\x65\x73\xA3\x13\x14\x15\x33\x41\xC8\x58\xA2\x1A\x00\x00\x00\x33\x41\xC8\x57\x4F\x7D"
    "\x00\x00\x00\x33\x41\xC8\x57\xF8\xC4\x00\x00\x00\x13\x00\x00\x00\xBD\x23\x93\x5C\x40\x13"
    "\x00\x00\x01\x14\x85\xB6\xC3\xC0\x5F\x10\x24\x42\x31\x45\x34\x43\x32\x41\x30\x2D\x35\x46"
    "\x33\x44\x2D\x34\x45\x37\x41\x2D\x39\x43\x36\x31\x2D\x30\x44\x32\x42\x38\x46\x37\x45\x31"
    "\x41\x33\x34\xA1\x1A\x5F\x10\x24\x36\x41\x31\x46\x30\x43\x33\x45\x2D\x32\x42\x37\x44\x2D"
    "\x34\x46\x31\x31\x2D\x38\x45\x39\x30\x2D\x35\x43\x34\x41\x33\x42\x32\x44\x31\x45\x30\x46"
    "\x54\x61\x70\x66\x73\x59\x45\x6E\x63\x72\x79\x70\x74\x65\x64\x5F\x10\x11\x42\x61\x63\x6B"
    "\x75\x70\x73\x20\x6F\x66\x20\x53\x74\x75\x64\x69\x6F\x10\x00\xA3\x14\x15\x13\x55\x73\x74"
    "\x72\x61\x79\xD9\x08\x09\x0A\x0B\x0E\x0F\x22\x10\x11\x23\x26\x27\x28\x29\x2A\x2B\x2C\x2D"
    "\x5A\x4E\x65\x74\x77\x6F\x72\x6B\x55\x52\x4C\xA2\x24\x25\x33\x41\xC8\x57\xF0\x90\x00\x00"
    "\x00\x33\x41\xC8\x58\x99\x50\x00\x00\x00\x13\x00\x00\x01\xD1\xA9\x4A\x20\x00\x13\x00\x00"
    "\x00\x51\x7D\xA0\x2C\x00\x5F\x10\x24\x37\x43\x33\x44\x39\x45\x32\x31\x2D\x34\x41\x35\x42"
    "\x2D\x34\x43\x36\x44\x2D\x38\x45\x37\x46\x2D\x39\x30\x31\x41\x32\x42\x33\x43\x34\x44\x35"
    "\x45\x5C\x4E\x6F\x74\x45\x6E\x63\x72\x79\x70\x74\x65\x64\x5B\x54\x69\x6D\x65\x4D\x61\x63"
    "\x68\x69\x6E\x65\x5F\x10\x1E\x73\x6D\x62\x3A\x2F\x2F\x74\x6D\x40\x6E\x61\x73\x2E\x6C\x6F"
    "\x63\x61\x6C\x2F\x54\x69\x6D\x65\x4D\x61\x63\x68\x69\x6E\x65\x10\x13\xA1\x24\x08\x00\x08"
    "\x00\x11\x00\x1C\x00\x29\x00\x3D\x00\x4F\x00\x50\x00\x54\x00\x69\x00\x76\x00\x85\x00\x8F"
    "\x00\x9D\x00\xB0\x00\xC5\x00\xE0\x00\xF6\x00\xFD\x01\x0B\x01\x0F\x01\x18\x01\x21\x01\x2A"
    "\x01\x33\x01\x3C\x01\x63\x01\x65\x01\x8C\x01\x91\x01\x9B\x01\xAF\x01\xB1\x01\xB5\x01\xBB"
    "\x01\xCE\x01\xD9\x01\xDC\x01\xE5\x01\xEE\x01\xF7\x02\x00\x02\x27\x02\x34\x02\x40\x02\x61"
    "\x02\x63\x02\x65\x00\x00\x00\x00\x00\x00\x02\x01\x00\x00\x00\x00\x00\x00\x00\x2F\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x66",
    740);

class DestinationPreferencesTest : public ::testing::Test {
protected:
    std::optional<Preferences> readFile(const std::string& content) {
        folder.write("TimeMachine.plist", content);
        return Preferences::read(folder / "TimeMachine.plist", Logger(sink, LogArea::general));
    }

    testing::TempFolder folder;
    testing::RecordingLogSink sink;
};

TEST_F(DestinationPreferencesTest, BothFormsOfARealSettingsFileReadAlike) {
    const auto fromXml = readFile(kSettingsXml);
    const auto fromBinary = readFile(kSettingsBinary);
    ASSERT_TRUE(fromXml && fromBinary);
    EXPECT_EQ(*fromXml, *fromBinary);
    EXPECT_TRUE(sink.lines().empty());

    ASSERT_TRUE(fromXml->destinations);
    const std::vector<Destination>& list = *fromXml->destinations;
    ASSERT_EQ(list.size(), 2u);  // the stray string is no destination

    const Destination& local = list[0];
    EXPECT_EQ(local.id, "B1E4C2A0-5F3D-4E7A-9C61-0D2B8F7E1A34");
    EXPECT_TRUE(local.isEncrypted);
    EXPECT_FALSE(local.isNetwork);
    EXPECT_EQ(local.bytesAvailable, 812345678912);
    EXPECT_EQ(local.bytesUsed, 1187654321088);
    EXPECT_EQ(local.volumeName, "Backups of Studio");
    EXPECT_EQ(local.snapshots, (std::vector{at(kNov19_0305_30), at(kNov20_0310), at(kNov21_0315)}));
    EXPECT_EQ(local.attempts, (std::vector{at(kNov21_0315), at(kNov19_0305_30), at(kNov20_0310)}));
    EXPECT_EQ(local.lastResult, 0);
    EXPECT_EQ(local.networkURL, std::nullopt);
    EXPECT_EQ(local.destinationUUIDs,
              std::vector<std::string>{"6A1F0C3E-2B7D-4F11-8E90-5C4A3B2D1E0F"});
    // The file lists attempts out of order; the second-latest is by date, not by position.
    EXPECT_EQ(local.previousAttempt(), at(kNov20_0310));

    const Destination& nas = list[1];
    EXPECT_EQ(nas.id, "7C3D9E21-4A5B-4C6D-8E7F-901A2B3C4D5E");
    EXPECT_FALSE(nas.isEncrypted);  // "NotEncrypted"
    EXPECT_TRUE(nas.isNetwork);
    EXPECT_EQ(nas.networkURL, "smb://tm@nas.local/TimeMachine");
    EXPECT_EQ(nas.attempts, (std::vector{at(kNov20_0200), at(kNov21_0200)}));
    EXPECT_EQ(nas.lastResult, 19);
    EXPECT_EQ(nas.destinationUUIDs, std::nullopt);
    EXPECT_EQ(nas.previousAttempt(), at(kNov20_0200));

    EXPECT_EQ(fromXml->lastDestination, nas);
    EXPECT_EQ(fromXml->automaticBackups, true);
    EXPECT_FALSE(fromXml->protectedThresholdHours || fromXml->destinationReachable ||
                 fromXml->backupVolumeAttached || fromXml->backupRunning ||
                 fromXml->failureReasonReadable);
}

TEST_F(DestinationPreferencesTest, KeysOfAnotherTypeReadAsTheirDefaults) {
    const PlistDict wrong{
        {"DestinationID", 5},
        {"LastKnownEncryptionState", true},
        {"NetworkURL", 7},  // present, so a network destination, but no address
        {"BytesAvailable", "100"},
        {"BytesUsed", 2.5},
        {"LastKnownVolumeName", PlistData{0x41}},
        {"SnapshotDates", PlistArray{at(kNov21_0315), "yesterday"}},
        {"AttemptDates", at(kNov21_0315)},
        {"RESULT", true},
        {"DestinationUUIDs", PlistArray{"6A1F0C3E", 3}},
    };
    Destination expected;
    expected.isNetwork = true;
    EXPECT_EQ(Destination::fromPlist(wrong), expected);

    EXPECT_EQ(Destination::fromPlist({}), Destination{});
    EXPECT_FALSE(Destination::fromPlist({{"LastKnownEncryptionState", "encrypted"}}).isEncrypted);
    const Destination single = Destination::fromPlist(
        {{"AttemptDates", PlistArray{at(kNov21_0315)}}, {"DestinationUUIDs", PlistArray{}}});
    EXPECT_EQ(single.previousAttempt(), std::nullopt);
    EXPECT_EQ(single.destinationUUIDs, std::vector<std::string>{});  // empty, not absent
}

TEST_F(DestinationPreferencesTest, TheLastDestinationIsTheFirstWithItsID) {
    const auto entry = [](const char* id, const char* volume) {
        return PlistValue(PlistDict{{"DestinationID", id}, {"LastKnownVolumeName", volume}});
    };
    const PlistArray list{entry("A", "first"), PlistDict{}, entry("B", "other"),
                          entry("A", "second")};
    const auto twice =
        Preferences::fromPlist(PlistDict{{"Destinations", list}, {"LastDestinationID", "A"}});
    ASSERT_TRUE(twice && twice->lastDestination);
    EXPECT_EQ(twice->lastDestination->volumeName, "first");

    for (const PlistValue& lastID : {PlistValue("C"), PlistValue(1)}) {
        const auto none = Preferences::fromPlist(
            PlistDict{{"Destinations", list}, {"LastDestinationID", lastID}});
        ASSERT_TRUE(none);
        EXPECT_EQ(none->destinations->size(), 4u);  // an empty dictionary is still a record
        EXPECT_EQ(none->lastDestination, std::nullopt);
    }
    EXPECT_EQ(Preferences::fromPlist(PlistArray{PlistDict{}}), std::nullopt);
}

TEST_F(DestinationPreferencesTest, UnreadableFilesAreLoggedAndGiveNothing) {
    EXPECT_EQ(Preferences::read(folder / "missing.plist", Logger(sink, LogArea::general)),
              std::nullopt);
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0].level, LogLevel::error);
    const std::string prefix = "Failed reading content from preferences file: ";
    EXPECT_TRUE(sink.lines()[0].message.starts_with(prefix)) << sink.lines()[0].message;
    EXPECT_GT(sink.lines()[0].message.size(), prefix.size()) << "the reason follows";

    const std::string bad[] = {"", "not a plist", kSettingsXml.substr(0, 400),
                               kSettingsBinary.substr(0, kSettingsBinary.size() - 40),
                               PlistValue(PlistArray{PlistDict{}}).toXml()};
    for (const std::string& content : bad) {
        const std::size_t before = sink.lines().size();
        EXPECT_EQ(readFile(content), std::nullopt) << content;
        ASSERT_EQ(sink.lines().size(), before + 1);
        EXPECT_EQ(sink.lines().back().message, "Failed serializing preferences file");
        EXPECT_EQ(sink.lines().back().level, LogLevel::error);
    }
}

TEST_F(DestinationPreferencesTest, JsonKeepsFieldNamesAndReferenceDateSeconds) {
    auto preferences = readFile(kSettingsXml);
    ASSERT_TRUE(preferences);
    const Json plain = Json::parse(preferences->toJson());
    EXPECT_FALSE(plain.contains("protectedThresholdHours"));
    EXPECT_FALSE(plain.contains("backupRunning"));
    const Json& local = plain["destinations"][0];
    EXPECT_EQ(local["id"], "B1E4C2A0-5F3D-4E7A-9C61-0D2B8F7E1A34");
    EXPECT_EQ(local["isEncrypted"], true);
    EXPECT_EQ(local["bytesUsed"], 1187654321088);
    EXPECT_EQ(local["volumeName"], "Backups of Studio");
    EXPECT_FALSE(local.contains("networkURL"));
    ASSERT_TRUE(local["snapshots"][2].is_number_float());
    EXPECT_EQ(local["snapshots"][2].get<double>(), 816923700.0);
    EXPECT_EQ(plain["lastDestination"]["networkURL"], "smb://tm@nas.local/TimeMachine");
    EXPECT_EQ(plain["lastDestination"]["lastResult"], 19);

    preferences->protectedThresholdHours = 36.5;
    preferences->destinationReachable = false;
    preferences->backupRunning = true;
    const Json live = Json::parse(preferences->toJson());
    EXPECT_EQ(live["protectedThresholdHours"], 36.5);
    EXPECT_EQ(live["destinationReachable"], false);
    EXPECT_EQ(live["backupRunning"], true);
    EXPECT_FALSE(live.contains("backupVolumeAttached"));

    // Whole-second dates come back exactly.
    EXPECT_EQ(Preferences::fromJson(preferences->toJson()), preferences);
}

TEST_F(DestinationPreferencesTest, JsonRoundTripKeepsDatesToBelowAMicrosecond) {
    Destination odd;
    odd.id = "Zürich · “quoted” \\ \n";
    odd.bytesAvailable = std::numeric_limits<std::int64_t>::max();
    odd.bytesUsed = std::numeric_limits<std::int64_t>::min();
    odd.lastResult = -1;
    odd.snapshots = {at(kNov21_0315 + 0.123456789), at(-31536000.5), at(0.000001)};
    odd.attempts = {at(kNov21_0315) + std::chrono::nanoseconds(1)};
    odd.networkURL = "";
    odd.destinationUUIDs = std::vector<std::string>{};
    Preferences original;
    original.destinations = std::vector{odd, Destination{}};
    original.lastDestination = odd;
    original.automaticBackups = false;
    original.protectedThresholdHours = 0.1;
    original.destinationReachable = true;
    original.backupVolumeAttached = false;
    original.backupRunning = false;
    original.failureReasonReadable = true;

    std::string error;
    auto back = Preferences::fromJson(original.toJson(), &error);
    ASSERT_TRUE(back) << error;
    const auto closeDates = [](std::vector<WallTime>& got, const std::vector<WallTime>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_LT(std::abs(secondsBetween(want[i], got[i])), 1e-6) << i;
            got[i] = want[i];
        }
    };
    for (Destination* d : {&(*back->destinations)[0], &*back->lastDestination}) {
        closeDates(d->snapshots, odd.snapshots);
        closeDates(d->attempts, odd.attempts);
    }
    EXPECT_EQ(*back, original);
    EXPECT_EQ(Preferences::fromJson(Preferences{}.toJson()), Preferences{});
}

TEST_F(DestinationPreferencesTest, FromJsonRefusesWrongTypesAndMissingFieldsWithoutThrowing) {
    Preferences one;
    one.destinations = std::vector{Destination{}};
    const Json valid = Json::parse(one.toJson());
    ASSERT_TRUE(Preferences::fromJson(valid.dump()));

    const std::pair<const char*, Json> wrongFields[] = {
        {"isEncrypted", "yes"},
        {"bytesUsed", 1.5},
        {"bytesAvailable", std::uint64_t{9223372036854775808u}},  // beyond a 64-bit integer
        {"volumeName", nullptr},
        {"snapshots", Json::array({"2026-11-21"})},
        {"attempts", Json::array({1e10})},  // centuries beyond what the clock can hold
        {"attempts", 816923700.0},
        {"networkURL", 5},
        {"destinationUUIDs", Json::array({1})},
        {"destinationUUIDs", "6A1F0C3E"},
    };
    for (const auto& [key, value] : wrongFields) {
        Json record = valid;
        record["destinations"][0][key] = value;
        std::string error;
        EXPECT_EQ(Preferences::fromJson(record.dump(), &error), std::nullopt) << record.dump();
        EXPECT_FALSE(error.empty()) << key;
    }
    for (const char* required : {"id", "isEncrypted", "isNetwork", "bytesAvailable", "bytesUsed",
                                 "volumeName", "snapshots", "attempts", "lastResult"}) {
        Json record = valid;
        record["destinations"][0].erase(required);
        EXPECT_EQ(Preferences::fromJson(record.dump()), std::nullopt) << required;
    }
    for (const char* bad : {"", "{", "[]", "null", "\"text\"", R"({"destinations": {}})",
                            R"({"destinations": [1]})", R"({"lastDestination": []})",
                            R"({"backupRunning": 1})", R"({"protectedThresholdHours": "48"})"}) {
        std::string error;
        EXPECT_EQ(Preferences::fromJson(bad, &error), std::nullopt) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    const auto lenient = Preferences::fromJson(R"({"protectedThresholdHours": 48,
        "destinationReachable": null, "unknownKey": [1, 2]})");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->protectedThresholdHours, 48.0);
    EXPECT_EQ(lenient->destinationReachable, std::nullopt);
}

}  // namespace
}  // namespace kestrow

namespace kestrow {
namespace {

TEST(UrlCredentials, OnlyThePasswordOfTheUserInformationGoes) {
    const std::pair<const char*, const char*> cases[] = {
        {"smb://ann:s3cret@nas.local/TimeMachine", "smb://ann@nas.local/TimeMachine"},
        {"afp://ann:p%40ss%3Aword@nas._afpovertcp._tcp.local/Backups",
         "afp://ann@nas._afpovertcp._tcp.local/Backups"},
        // An "@" written unescaped in a password: the host follows the last one.
        {"smb://ann:pa@ss@nas/TM", "smb://ann@nas/TM"},
        {"smb://:secret@nas/TM", "smb://nas/TM"},
        {"smb://ann:@nas", "smb://ann@nas"},
        {"smb://ann:secret@nas?x=1#y", "smb://ann@nas?x=1#y"},
        // Nothing to take: no user, a user alone, a port, an "@" in the path.
        {"smb://nas.local/TimeMachine", "smb://nas.local/TimeMachine"},
        {"smb://tm@nas.local/TimeMachine", "smb://tm@nas.local/TimeMachine"},
        {"smb://nas:445/share", "smb://nas:445/share"},
        {"smb://nas/a:b@c", "smb://nas/a:b@c"},
        {"not a url:with@colon", "not a url:with@colon"},
        {"", ""},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(withoutPassword(url), expected) << url;
}

TEST(UrlCredentials, APasswordInTheSettingsFileNeverReachesTheSharedStoreOrTheLog) {
    testing::TempFolder folder;
    testing::RecordingLogSink sink;
    const Logger log(sink, LogArea::general);
    const PlistDict nas{{"DestinationID", "NAS"},
                        {"NetworkURL", "smb://ann:hunter2@nas.local/TimeMachine"}};
    folder.write("TimeMachine.plist", PlistValue(PlistDict{{"Destinations", PlistArray{nas}},
                                                           {"LastDestinationID", "NAS"}})
                                          .toXml());
    const auto preferences = Preferences::read(folder / "TimeMachine.plist", log);
    ASSERT_TRUE(preferences && preferences->lastDestination);
    EXPECT_EQ(preferences->lastDestination->networkURL, "smb://ann@nas.local/TimeMachine");
    EXPECT_TRUE(preferences->lastDestination->isNetwork);
    EXPECT_EQ(preferences->toJson().find("hunter2"), std::string::npos);

    // A snapshot an older build stored with the password in it loses it when loaded.
    Json old = Json::parse(preferences->toJson());
    old["lastDestination"]["networkURL"] = "smb://ann:hunter2@nas.local/TimeMachine";
    const auto loaded = Preferences::fromJson(old.dump());
    ASSERT_TRUE(loaded && loaded->lastDestination);
    EXPECT_EQ(loaded->lastDestination->networkURL, "smb://ann@nas.local/TimeMachine");
    for (const auto& line : sink.messages()) EXPECT_EQ(line.find("hunter2"), std::string::npos);
}

TEST(HostileSettingsFiles, DeepFifoOrDeviceGiveNoSnapshotAndNeverHang) {
    testing::TempFolder folder;
    testing::RecordingLogSink sink;
    const Logger log(sink, LogArea::general);
    const auto started = std::chrono::steady_clock::now();
    folder.write("deep.plist", testing::deepXmlPlist(200'000));
    folder.write("deep.bplist", testing::deepBinaryPlist(200'000));
    EXPECT_FALSE(Preferences::read(folder / "deep.plist", log));
    EXPECT_FALSE(Preferences::read(folder / "deep.bplist", log));
    ASSERT_EQ(::mkfifo((folder / "fifo.plist").c_str(), 0600), 0);
    EXPECT_FALSE(Preferences::read(folder / "fifo.plist", log));
    EXPECT_TRUE(sink.contains("fifo.plist: not a regular file"));
    EXPECT_FALSE(Preferences::read("/dev/zero", log));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // A stored snapshot is outside data too.
    std::string error;
    EXPECT_FALSE(Preferences::fromJson(testing::deepJson(200'000), &error));
    EXPECT_EQ(error, "nested too deeply");
}

}  // namespace
}  // namespace kestrow
