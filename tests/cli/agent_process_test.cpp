// The agent as a real process: launch, the single-instance handover, and the stop on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/atomic_file.h"
#include "support/null_terminated.h"
#include "support/plist_value.h"
#include "support/temp_folder.h"

namespace kestrow {
namespace {

class AgentProcess {
public:
    AgentProcess(const testing::TempFolder& home, std::vector<std::string> args = {},
                 std::string settingsFile = "missing.plist", std::string program = {}) {
        if (program.empty() && std::getenv("KESTROW_BINARY") != nullptr)
            program = std::getenv("KESTROW_BINARY");
        if (program.empty()) return;
        const char* binary = program.c_str();
        std::vector<std::string> env{"HOME=" + home.path().string(),
                                     "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                     "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                     "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                     "KESTROW_TM_PLIST=" + (home / settingsFile).string(),
                                     "KESTROW_TMUTIL=" + std::string(KESTROW_FAKE_TMUTIL_PATH),
                                     "PATH=/usr/bin:/bin"};
        args.insert(args.begin(), binary);
        std::vector<char*> argv = testing::nullTerminated(args);
        std::vector<char*> envp = testing::nullTerminated(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (home / "agent.log").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (posix_spawn(&pid_, binary, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~AgentProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void signal(int number) const { ::kill(pid_, number); }
    // The exit status, or nothing when the process is still running at the deadline.
    std::optional<int> waitForExit(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(AgentProcess, LaunchesOnceHandsOverToTheRunningAgentAndStopsOnSignals) {
    testing::TempFolder home;
    AgentProcess agent(home);
    ASSERT_TRUE(agent.started()) << "KESTROW_BINARY must name the built kestrow";
    const auto entry = home / ".config/autostart/kestrow.desktop";
    const auto socket = home / "run/kestrow/agent.socket";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(20)))
        << *readFile(home / "agent.log");

    AgentProcess second(home);
    EXPECT_EQ(second.waitForExit(std::chrono::seconds(20)), 0)
        << "a second launch hands over and exits";
    EXPECT_FALSE(agent.waitForExit(std::chrono::seconds(0))) << "the first agent keeps running";

    agent.signal(SIGTERM);
    EXPECT_EQ(agent.waitForExit(std::chrono::seconds(20)), 0) << *readFile(home / "agent.log");
    // The launch sequence ran to its end before the signal was taken.
    EXPECT_FALSE(std::filesystem::exists(entry))
        << "a binary run from its build folder never signs up to start at login";

    // The next launch after a stop becomes the agent itself, and SIGINT stops it the same way.
    AgentProcess next(home, {"--login-item"});
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(20)));
    EXPECT_FALSE(next.waitForExit(std::chrono::seconds(0)));
    next.signal(SIGINT);
    EXPECT_EQ(next.waitForExit(std::chrono::seconds(20)), 0);
}

// The first launch of an installed agent turns start at login on; the demo never does, even
// from an installed binary.
TEST(AgentProcess, OnlyAnInstalledAgentTurnsOnStartAtLoginAndTheDemoNever) {
    testing::TempFolder home;
    const char* built = std::getenv("KESTROW_BINARY");
    ASSERT_NE(built, nullptr);
    const auto installed = home / ".local/bin/kestrow";
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::copy_file(built, installed);
    const auto entry = home / ".config/autostart/kestrow.desktop";
    const auto socket = home / "run/kestrow/agent.socket";

    AgentProcess demo(home, {"--demo"}, "missing.plist", installed.string());
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(20)));
    demo.signal(SIGTERM);
    EXPECT_EQ(demo.waitForExit(std::chrono::seconds(20)), 0) << *readFile(home / "agent.log");
    EXPECT_FALSE(std::filesystem::exists(entry)) << "the demo leaves the login items alone";

    AgentProcess agent(home, {}, "missing.plist", installed.string());
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(entry); }, std::chrono::seconds(20)))
        << *readFile(home / "agent.log");
    const auto text = readFile(entry).value_or("");
    EXPECT_NE(text.find(installed.string()), std::string::npos) << text;
    EXPECT_NE(text.find("--login-item"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hidden=true"), std::string::npos) << text;
    agent.signal(SIGTERM);
    EXPECT_EQ(agent.waitForExit(std::chrono::seconds(20)), 0);
}

// Whether the snapshot in the shared store at `file` mentions `text` (it is JSON kept as data).
bool snapshotMentions(const std::filesystem::path& file, const std::string& text) {
    const auto store = PlistValue::parse(readFile(file).value_or(""));
    const PlistValue* snapshot = store ? store->find("preferences") : nullptr;
    if (snapshot == nullptr || snapshot->asData() == nullptr) return false;
    return std::string(snapshot->asData()->begin(), snapshot->asData()->end()).find(text) !=
           std::string::npos;
}

// The agent keeps the shared store's snapshot for panels and status bars; the demo keeps its
// simulated Mac to its own stores.
TEST(AgentProcess, PublishesTheSettingsSnapshotAndTheDemoKeepsToItsOwnStores) {
    testing::TempFolder home;
    home.write("tm.plist",
               PlistValue(PlistDict{{"Destinations",
                                     PlistArray{PlistDict{{"DestinationID", "D1"},
                                                          {"LastKnownVolumeName", "Shelf"}}}},
                                    {"LastDestinationID", "D1"}})
                   .toXml());
    const auto sharedStore = home / ".config/kestrow/QX7T2LM9KA.bar.vemb.orvel.plist";
    const auto published = [&] { return snapshotMentions(sharedStore, "Shelf"); };
    {
        AgentProcess agent(home, {}, "tm.plist");
        ASSERT_TRUE(agent.started());
        EXPECT_TRUE(waitFor(published, std::chrono::seconds(20))) << *readFile(home / "agent.log");
        agent.signal(SIGTERM);
        EXPECT_EQ(agent.waitForExit(std::chrono::seconds(20)), 0);
    }

    const auto before = readFile(sharedStore);
    AgentProcess demo(home, {"--demo"}, "tm.plist");
    const auto demoStore = home / ".cache/kestrow/demo/QX7T2LM9KA.bar.vemb.orvel.plist";
    EXPECT_TRUE(
        waitFor([&] { return snapshotMentions(demoStore, "Backup Disk"); }, std::chrono::seconds(20)));
    demo.signal(SIGTERM);
    EXPECT_EQ(demo.waitForExit(std::chrono::seconds(20)), 0);
    EXPECT_EQ(readFile(sharedStore), before);
}

// Whether the process has a file open whose path contains `part`.
bool holdsOpen(pid_t pid, const std::string& part) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().find(part) != std::string::npos) return true;
    }
    return false;
}

// Quit must end the agent within moments whatever a worker is doing: here a duplicate scan in
// the middle of hashing two files far too big to finish (sparse, so they cost no disk).
TEST(AgentProcess, StopsWithinSecondsWhileADuplicateScanIsHashing) {
    testing::TempFolder home;
    for (const char* name : {"Documents/huge-1.img", "Documents/huge-2.img"}) {
        home.write(name, "");
        std::filesystem::resize_file(home / name, std::uintmax_t{64} << 30);
    }
    AgentProcess agent(home, {"--find-duplicates"});
    ASSERT_TRUE(agent.started());
    ASSERT_TRUE(waitFor([&] { return holdsOpen(agent.pid(), "/Documents/huge-"); },
                        std::chrono::seconds(30)))
        << "the scan never started hashing\n"
        << readFile(home / "agent.log").value_or("");
    const auto asked = std::chrono::steady_clock::now();
    agent.signal(SIGTERM);
    EXPECT_EQ(agent.waitForExit(std::chrono::seconds(20)), 0);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_LT(took, 5.0) << readFile(home / "agent.log").value_or("");
}

// Its own two stores are outside data too: a file nested 200,000 levels deep and a FIFO in their
// places are set aside, and the agent starts from defaults and works. A password in the backup
// destination's URL never reaches the store it publishes.
TEST(AgentProcess, StartsOverHostileStoresOfItsOwnAndKeepsPasswordsOutOfThem) {
    testing::TempFolder home;
    std::string deep = "<plist version=\"1.0\">";
    for (int i = 0; i < 200'000; ++i) deep += "<array>";
    for (int i = 0; i < 200'000; ++i) deep += "</array>";
    deep += "</plist>";
    home.write(".config/kestrow/bar.vemb.orvel.plist", deep);
    const auto sharedStore = home / ".config/kestrow/QX7T2LM9KA.bar.vemb.orvel.plist";
    ASSERT_EQ(::mkfifo(sharedStore.c_str(), 0600), 0);
    home.write(
        "tm.plist",
        PlistValue(
            PlistDict{{"Destinations",
                       PlistArray{PlistDict{{"DestinationID", "D1"},
                                            {"LastKnownVolumeName", "Shelf"},
                                            {"NetworkURL", "smb://ann:hunter2@nas.local/Shelf"}}}},
                      {"LastDestinationID", "D1"}})
            .toXml());

    AgentProcess agent(home, {}, "tm.plist");
    ASSERT_TRUE(agent.started());
    EXPECT_TRUE(waitFor([&] { return snapshotMentions(sharedStore, "smb://ann@nas.local/Shelf"); },
                        std::chrono::seconds(20)))
        << *readFile(home / "agent.log");
    EXPECT_FALSE(agent.waitForExit(std::chrono::seconds(0)));
    agent.signal(SIGTERM);
    EXPECT_EQ(agent.waitForExit(std::chrono::seconds(20)), 0);

    int standardAside = 0;
    int fifosAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home / ".config/kestrow")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("bar.vemb.orvel.plist.unreadable-")) {
            ++standardAside;
            EXPECT_EQ(readFile(entry.path()), deep) << "kept byte for byte";
        }
        if (name.starts_with("QX7T2LM9KA.bar.vemb.orvel.plist.unreadable-") && entry.is_fifo())
            ++fifosAside;
        if (entry.is_regular_file()) {
            EXPECT_EQ(readFile(entry.path())->find("hunter2"), std::string::npos) << name;
        }
    }
    EXPECT_EQ(standardAside, 1);
    EXPECT_EQ(fifosAside, 1);
    const std::string log = readFile(home / "agent.log").value_or("");
    EXPECT_NE(log.find("set it aside as"), std::string::npos) << log;
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
}

}  // namespace
}  // namespace kestrow
