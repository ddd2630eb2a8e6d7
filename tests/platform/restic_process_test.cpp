#include "platform/linux/backup/restic_process.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/backup/restic_run.h"
#include "platform/linux/system_clock.h"
#include "support/temp_folder.h"
#include "wait_until.h"

namespace kestrow {
namespace {

using kestrow::testing::TempFolder;
using kestrow::testing::waitUntil;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

SystemClock systemClock;
const std::string kPassword = "correct horse battery staple";

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything one run handed back.
struct Outcome {
    std::vector<std::string> lines;
    std::optional<ResticEnding> ending;
};

class Recorder {
public:
    std::unique_ptr<ResticCommands::Run> start(ResticCommands& commands,
                                               ResticInvocation invocation) {
        return commands.run(
            std::move(invocation),
            [this](std::string_view line) { outcome.lines.emplace_back(line); },
            [this](ResticEnding ending) {
                ++endings;
                outcome.ending = std::move(ending);
            });
    }
    bool waitForEnding(std::chrono::milliseconds timeout = 60s) {
        return waitUntil([this] { return outcome.ending.has_value(); }, timeout);
    }
    bool waitForLines(std::size_t count, std::chrono::milliseconds timeout = 30s) {
        return waitUntil([&] { return outcome.lines.size() >= count || outcome.ending; },
                         timeout) &&
               outcome.lines.size() >= count;
    }

    Outcome outcome;
    int endings = 0;
};

// One process as /proc shows it.
struct ProcessRow {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    std::string commandLine;
    std::string environment;
};

std::vector<ProcessRow> processes() {
    std::vector<ProcessRow> rows;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = fileText(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        ProcessRow row;
        row.pid = std::stoi(name);
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &row.parent, &row.group) !=
            3)
            continue;
        row.commandLine = fileText(entry.path() / "cmdline");
        row.environment = fileText(entry.path() / "environ");
        rows.push_back(std::move(row));
    }
    return rows;
}

// restic processes this test started, and every process of their groups.
std::vector<ProcessRow> ourResticGroups() {
    const auto all = processes();
    std::vector<pid_t> leaders;
    for (const auto& row : all)
        if (row.parent == ::getpid() && row.commandLine.find("restic") != std::string::npos)
            leaders.push_back(row.pid);
    std::vector<ProcessRow> members;
    for (const auto& row : all)
        for (const pid_t leader : leaders)
            if (row.group == leader || row.pid == leader) members.push_back(row);
    return members;
}

std::optional<pid_t> ourRestic() {
    for (const auto& row : ourResticGroups())
        if (row.parent == ::getpid()) return row.pid;
    return std::nullopt;
}

bool resticIsInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("restic")).isEmpty();
}

// A repository made through the port, with a folder to back up. "big" is a sparse file that
// restic takes many seconds to read, so a backup of it is still running when a test acts.
class Repository : public TempFolder {
public:
    Repository() {
        fs::create_directories(*this / "data");
        write("data/notes.txt", "the notes");
        write("data/sub/more.txt", std::string(100000, 'm'));
        fs::create_directories(*this / "slow");
        write("slow/big", "");
        fs::resize_file(*this / "slow/big", 64LL << 30);
    }
    std::string location() const { return (*this / "repo").string(); }
    ResticInvocation invocation(std::vector<std::string> arguments,
                                std::string password = kPassword) const {
        return ResticInvocation{location(), std::move(arguments), std::move(password), 0};
    }
    bool init(ResticCommands& commands) const {
        Recorder recorder;
        auto run = recorder.start(commands, invocation({"init"}));
        return recorder.waitForEnding() &&
               recorder.outcome.ending->kind == ResticEnding::Kind::exited &&
               recorder.outcome.ending->exitCode == 0;
    }
    std::size_t locks() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(*this / "repo/locks"))
            ++count;
        return count;
    }
    ResticInvocation slowBackup() const {
        return invocation({"backup", "--json", (*this / "slow").string()});
    }
};

#define REQUIRE_RESTIC()                                 \
    if (!resticIsInstalled())                            \
    GTEST_SKIP() << "restic is not installed (Debian's " \
                    "\"restic\" package)"

TEST(ResticProcess, InitBackupAndSnapshotsWithThePasswordFromThePort) {
    REQUIRE_RESTIC();
    Repository repository;
    ResticProcess restic("restic", systemClock);
    ASSERT_TRUE(repository.init(restic));

    Recorder backup;
    auto run = backup.start(
        restic, repository.invocation({"backup", "--json", (repository / "data").string()}));
    ASSERT_TRUE(backup.waitForEnding());
    ASSERT_EQ(backup.outcome.ending->kind, ResticEnding::Kind::exited)
        << backup.outcome.ending->errorText;
    EXPECT_EQ(backup.outcome.ending->exitCode, 0);
    // Every line is one JSON document, the last the summary naming the snapshot.
    ASSERT_FALSE(backup.outcome.lines.empty());
    std::string snapshot;
    for (const auto& line : backup.outcome.lines) {
        const auto document = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << line;
        if (document.value("message_type", "") == "summary")
            snapshot = document.value("snapshot_id", "");
    }
    ASSERT_FALSE(snapshot.empty());
    EXPECT_EQ(backup.endings, 1);

    Recorder list;
    auto listing = list.start(restic, repository.invocation({"snapshots", "--json"}));
    ASSERT_TRUE(list.waitForEnding());
    EXPECT_EQ(list.outcome.ending->kind, ResticEnding::Kind::exited);
    EXPECT_EQ(list.outcome.ending->exitCode, 0);
    ASSERT_EQ(list.outcome.lines.size(), 1u);
    const auto snapshots = nlohmann::json::parse(list.outcome.lines[0], nullptr, false);
    ASSERT_TRUE(snapshots.is_array());
    ASSERT_EQ(snapshots.size(), 1u);
    // The summary names the snapshot by its short id in older restic, by its full id in newer.
    EXPECT_EQ(snapshots[0].value("id", "").rfind(snapshot, 0), 0u) << snapshot;
    EXPECT_EQ(repository.locks(), 0u);
}

TEST(ResticProcess, AWrongPasswordAndALockedRepositoryFailAsResticSays) {
    REQUIRE_RESTIC();
    Repository repository;
    ResticProcess restic("restic", systemClock);
    ASSERT_TRUE(repository.init(restic));

    Recorder wrong;
    auto wrongRun =
        wrong.start(restic, repository.invocation({"snapshots", "--json"}, "not the password"));
    ASSERT_TRUE(wrong.waitForEnding());
    EXPECT_EQ(wrong.outcome.ending->kind, ResticEnding::Kind::exited);
    EXPECT_NE(wrong.outcome.ending->exitCode, 0);
    EXPECT_NE(wrong.outcome.ending->errorText.find("wrong password"), std::string::npos)
        << wrong.outcome.ending->errorText;

    // A running backup holds its lock; a command that needs the repository to itself fails.
    Recorder holder;
    auto holding = holder.start(restic, repository.slowBackup());
    ASSERT_TRUE(holder.waitForLines(1));
    ASSERT_EQ(repository.locks(), 1u);
    Recorder exclusive;
    auto exclusiveRun =
        exclusive.start(restic, repository.invocation({"forget", "--keep-last", "1"}));
    ASSERT_TRUE(exclusive.waitForEnding());
    EXPECT_EQ(exclusive.outcome.ending->kind, ResticEnding::Kind::exited);
    EXPECT_NE(exclusive.outcome.ending->exitCode, 0);
    EXPECT_NE(exclusive.outcome.ending->errorText.find("locked"), std::string::npos)
        << exclusive.outcome.ending->errorText;

    holding->stop();
    ASSERT_TRUE(holder.waitForEnding(10s));
    EXPECT_EQ(holder.outcome.ending->kind, ResticEnding::Kind::stopped);
}

TEST(ResticProcess, StopAndTimeLimitEndABackupWithoutLeavingALock) {
    REQUIRE_RESTIC();
    Repository repository;
    ResticProcess restic("restic", systemClock);
    ASSERT_TRUE(repository.init(restic));

    Recorder stopped;
    auto run = stopped.start(restic, repository.slowBackup());
    ASSERT_TRUE(stopped.waitForLines(1));
    EXPECT_EQ(stopped.outcome.lines[0].find("\"message_type\":\"status\""), 1u)
        << stopped.outcome.lines[0];
    run->stop();
    ASSERT_TRUE(stopped.waitForEnding(10s));
    EXPECT_EQ(stopped.outcome.ending->kind, ResticEnding::Kind::stopped);
    EXPECT_EQ(repository.locks(), 0u);
    EXPECT_FALSE(ourRestic().has_value());

    Recorder limited;
    auto invocation = repository.slowBackup();
    invocation.timeLimitSeconds = 1.5;
    const auto start = std::chrono::steady_clock::now();
    auto limitedRun = limited.start(restic, std::move(invocation));
    ASSERT_TRUE(limited.waitForEnding(15s));
    EXPECT_EQ(limited.outcome.ending->kind, ResticEnding::Kind::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms);
    EXPECT_EQ(repository.locks(), 0u);
}

TEST(ResticProcess, DroppingTheRunStopsResticAndReportsNothing) {
    REQUIRE_RESTIC();
    Repository repository;
    ResticProcess restic("restic", systemClock);
    ASSERT_TRUE(repository.init(restic));

    Recorder dropped;
    auto run = dropped.start(restic, repository.slowBackup());
    ASSERT_TRUE(dropped.waitForLines(1));
    const auto pid = ourRestic();
    ASSERT_TRUE(pid.has_value());
    const std::size_t linesBefore = dropped.outcome.lines.size();
    run.reset();
    ASSERT_TRUE(waitUntil([] { return !ourRestic().has_value(); }, 10s));
    // Long enough for any late line or ending to have been delivered.
    QTest::qWait(300);
    EXPECT_EQ(dropped.endings, 0);
    EXPECT_EQ(dropped.outcome.lines.size(), linesBefore);
    EXPECT_EQ(repository.locks(), 0u);
}

TEST(ResticProcess, AResticEndedBySomeoneElseIsKilledWithTheSignal) {
    REQUIRE_RESTIC();
    Repository repository;
    ResticProcess restic("restic", systemClock);
    ASSERT_TRUE(repository.init(restic));

    Recorder killed;
    auto run = killed.start(restic, repository.slowBackup());
    ASSERT_TRUE(killed.waitForLines(1));
    const auto pid = ourRestic();
    ASSERT_TRUE(pid.has_value());
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    ASSERT_TRUE(killed.waitForEnding(10s));
    EXPECT_EQ(killed.outcome.ending->kind, ResticEnding::Kind::killed);
    EXPECT_EQ(killed.outcome.ending->signal, SIGKILL);
}

// The user's own restic settings are in our environment, as they would be in a session.
class UserResticEnvironment {
public:
    UserResticEnvironment(const std::string& repository) {
        ::setenv("RESTIC_PASSWORD", "the-users-own-password", 1);
        ::setenv("RESTIC_PASSWORD_COMMAND", "echo the-users-own-password", 1);
        ::setenv("RESTIC_REPOSITORY", repository.c_str(), 1);
    }
    ~UserResticEnvironment() {
        for (const char* name : {"RESTIC_PASSWORD", "RESTIC_PASSWORD_COMMAND", "RESTIC_REPOSITORY"})
            ::unsetenv(name);
    }
};

TEST(ResticProcess, ThePasswordIsInNoCommandLineAndNoEnvironment) {
    REQUIRE_RESTIC();
    Repository repository;
    Repository elsewhere;
    ResticProcess restic("restic", systemClock);
    ASSERT_TRUE(repository.init(restic));
    UserResticEnvironment user(elsewhere.location());

    Recorder backup;
    auto run = backup.start(restic, repository.slowBackup());
    // Status lines mean restic opened our repository with our password, whatever the
    // environment said.
    ASSERT_TRUE(backup.waitForLines(2))
        << (backup.outcome.ending ? backup.outcome.ending->errorText : std::string());
    const auto group = ourResticGroups();
    ASSERT_FALSE(group.empty());
    for (const auto& process : group) {
        EXPECT_EQ(process.commandLine.find(kPassword), std::string::npos) << process.pid;
        EXPECT_EQ(process.environment.find(kPassword), std::string::npos) << process.pid;
        EXPECT_EQ(process.environment.find("RESTIC_PASSWORD"), std::string::npos) << process.pid;
        EXPECT_EQ(process.environment.find("RESTIC_REPOSITORY"), std::string::npos) << process.pid;
        EXPECT_EQ(process.environment.find("the-users-own-password"), std::string::npos)
            << process.pid;
        // The environment was read at all: it is not simply unreadable.
        EXPECT_NE(process.environment.find("HOME="), std::string::npos) << process.pid;
    }
    run->stop();
    ASSERT_TRUE(backup.waitForEnding(10s));
    EXPECT_EQ(backup.outcome.ending->kind, ResticEnding::Kind::stopped);
}

// Stands in for restic where its answers must be exact: it echoes what it was handed.
class FakeRestic : public TempFolder {
public:
    explicit FakeRestic(const std::string& body) {
        write("restic", "#!/bin/sh\n" + body);
        ::chmod((*this / "restic").c_str(), 0755);
    }
    std::string program() const { return (*this / "restic").string(); }
};

TEST(ResticProcess, HandsOverThePasswordAndACredentialRepositoryThroughDescriptors) {
    // $1 is the password file, $2 the repository (a file when it carries credentials).
    FakeRestic fake(R"sh(password=$(cat "${1#--password-file=}")
case "$2" in
  --repository-file=*) repository="file:$(cat "${2#--repository-file=}")" ;;
  *) repository="argument:${2#--repo=}" ;;
esac
echo "password=$password"
echo "repository=$repository"
shift 2
echo "arguments=$*"
echo "command line=$(tr '\0' ' ' < /proc/$$/cmdline)"
echo "Fatal: cannot reach rest:https://ann:hunter2@nas.example/ (see ann:hunter2)" >&2
exit 3
)sh");
    ResticProcess restic(fake.program(), systemClock);

    Recorder plain;
    auto plainRun = plain.start(
        restic, ResticInvocation{"/srv/repo", {"snapshots", "--json"}, "pass with spaces", 0});
    ASSERT_TRUE(plain.waitForEnding(10s));
    EXPECT_EQ(plain.outcome.ending->kind, ResticEnding::Kind::exited);
    EXPECT_EQ(plain.outcome.ending->exitCode, 3);
    ASSERT_GE(plain.outcome.lines.size(), 4u);
    EXPECT_EQ(plain.outcome.lines[0], "password=pass with spaces");
    EXPECT_EQ(plain.outcome.lines[1], "repository=argument:/srv/repo");
    EXPECT_EQ(plain.outcome.lines[2], "arguments=snapshots --json");
    EXPECT_EQ(plain.outcome.lines[3].find("pass with spaces"), std::string::npos);

    Recorder credentials;
    auto credentialRun = credentials.start(
        restic, ResticInvocation{"rest:https://ann:hunter2@nas.example/", {"snapshots"}, "pw", 0});
    ASSERT_TRUE(credentials.waitForEnding(10s));
    ASSERT_GE(credentials.outcome.lines.size(), 4u);
    EXPECT_EQ(credentials.outcome.lines[1],
              "repository=file:rest:https://ann:hunter2@nas.example/");
    EXPECT_EQ(credentials.outcome.lines[3].find("hunter2"), std::string::npos)
        << credentials.outcome.lines[3];
    // restic may name the repository in its errors; its password never reaches ours.
    EXPECT_EQ(credentials.outcome.ending->errorText.find("hunter2"), std::string::npos)
        << credentials.outcome.ending->errorText;
    EXPECT_NE(credentials.outcome.ending->errorText.find("Fatal: cannot reach"), std::string::npos);
}

TEST(ResticProcess, BoundsLinesAndKeepsTheEndOfStandardError) {
    // A 20 MB line, then a normal one; 100 kB of noise on standard error, then the reason.
    FakeRestic fake(R"sh(head -c 20000000 /dev/zero | tr '\0' 'a'
echo
echo '{"message_type":"summary"}'
head -c 100000 /dev/zero | tr '\0' 'e' >&2
echo >&2
echo 'Fatal: the reason' >&2
printf 'no newline at the end'
)sh");
    ResticProcess restic(fake.program(), systemClock);
    Recorder recorder;
    auto run = recorder.start(restic, ResticInvocation{"/srv/repo", {"backup"}, "pw", 0});
    ASSERT_TRUE(recorder.waitForEnding(30s));
    ASSERT_EQ(recorder.outcome.lines.size(), 3u);
    EXPECT_EQ(recorder.outcome.lines[0].size(), ResticRun::kLineLimit);
    EXPECT_EQ(recorder.outcome.lines[1], R"({"message_type":"summary"})");
    EXPECT_EQ(recorder.outcome.lines[2], "no newline at the end");
    const std::string& errors = recorder.outcome.ending->errorText;
    EXPECT_LE(errors.size(), ResticRun::kErrorTailLimit);
    EXPECT_EQ(errors.substr(errors.size() - 17), "Fatal: the reason");
    EXPECT_EQ(recorder.outcome.ending->kind, ResticEnding::Kind::exited);
    EXPECT_EQ(recorder.outcome.ending->exitCode, 0);
}

TEST(ResticProcess, AMissingResticFailsToStartAtOnceAndIsRemembered) {
    TempFolder folder;
    ResticProcess missing((folder / "no-restic-here").string(), systemClock);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Recorder recorder;
        const auto start = std::chrono::steady_clock::now();
        auto run = missing.run(
            ResticInvocation{"/srv/repo", {"snapshots"}, "pw", 0}, [](std::string_view) {},
            [&recorder](ResticEnding ending) { recorder.outcome.ending = std::move(ending); });
        ASSERT_TRUE(recorder.waitForEnding(2s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(recorder.outcome.ending->kind, ResticEnding::Kind::failedToStart);
        EXPECT_NE(recorder.outcome.ending->errorText.find("not installed"), std::string::npos)
            << recorder.outcome.ending->errorText;
    }

    // A file that is there but cannot be executed fails in exec, with the system's reason.
    folder.write("not-executable", "#!/bin/sh\nexit 0\n");
    ResticProcess broken((folder / "not-executable").string(), systemClock);
    Recorder recorder;
    auto run = recorder.start(broken, ResticInvocation{"/srv/repo", {"snapshots"}, "pw", 0});
    ASSERT_TRUE(recorder.waitForEnding(5s));
    EXPECT_EQ(recorder.outcome.ending->kind, ResticEnding::Kind::failedToStart);
    EXPECT_NE(recorder.outcome.ending->errorText.find("ermission"), std::string::npos)
        << recorder.outcome.ending->errorText;
}

TEST(ResticProcess, ProgramComesFromTheEnvironmentOrThePath) {
    EXPECT_EQ(ResticProcess::programFrom([](std::string_view name) -> std::optional<std::string> {
                  if (name == "KESTROW_RESTIC") return "/opt/restic/bin/restic";
                  return std::nullopt;
              }),
              "/opt/restic/bin/restic");
    EXPECT_EQ(ResticProcess::programFrom([](std::string_view name) -> std::optional<std::string> {
                  if (name == "KESTROW_RESTIC") return "";
                  return std::nullopt;
              }),
              "restic");
    for (const char* name : {"RESTIC_PASSWORD", "RESTIC_PASSWORD_FILE", "RESTIC_PASSWORD_COMMAND",
                             "RESTIC_REPOSITORY", "RESTIC_REPOSITORY_FILE", "RESTIC_FROM_PASSWORD",
                             "RESTIC_KEY_HINT", "RESTIC_REST_PASSWORD"})
        EXPECT_TRUE(isResticCredentialVariable(name)) << name;
    for (const char* name : {"RESTIC_CACHE_DIR", "RESTIC_COMPRESSION", "HOME", "AWS_ACCESS_KEY_ID"})
        EXPECT_FALSE(isResticCredentialVariable(name)) << name;
}

}  // namespace
}  // namespace kestrow
