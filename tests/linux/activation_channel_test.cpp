// The activation channel between `keyvane --activate <id>` and the running instance, on real
// Unix sockets in a private folder: what is taken, what is refused and how the client is told,
// a crashed instance's socket, and a process of another user.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/activation_channel.h"

namespace keyvane {
namespace {

// ReadActivation judges one whole message: a good one gives its id, and a refused one gives an
// empty id and a refusal that only has to contain the expected fragment. Ids are lower case with
// hyphens or digits, so "Shift-Ctrl-K", "../../x", two words and 65 characters are all refused.
// The NUL case is built with an explicit length of 13, since a const char* constructor would stop
// at the NUL. A message of kActivationMessageMax bytes with no line end is refused as too long, so
// length is judged before the missing line end.
TEST(ActivationChannel, OneLineOfAKnownShapeIsAnActivationAndAnythingElseIsRefused) {
    EXPECT_EQ(ReadActivation("activate shift-ctrl-k\n").id, "shift-ctrl-k");
    EXPECT_EQ(ReadActivation("activate 7\n").id, "7");
    struct {
        std::string message;
        const char* refusal;
    } cases[] = {
        {"activate shift-ctrl-k", "without its line end"},
        {std::string(kActivationMessageMax, 'a'), "longer than 128 bytes"},
        {"activate a\nactivate b\n", "more than one line"},
        {"activate \n", "not \"activate <shortcut id>\""},
        {"activate Shift-Ctrl-K\n", "not \"activate <shortcut id>\""},
        {"activate ../../x\n", "not \"activate <shortcut id>\""},
        {"activate a b\n", "not \"activate <shortcut id>\""},
        {"activate " + std::string(65, 'a') + "\n", "not \"activate <shortcut id>\""},
        {"launch shift-ctrl-k\n", "not \"activate <shortcut id>\""},
        {std::string("activate a\0b\n", 13), "not \"activate <shortcut id>\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ActivationRequest r = ReadActivation(c.message);
        EXPECT_EQ(r.id, "");
        EXPECT_NE(r.refusal.find(c.refusal), std::string::npos) << r.refusal;
    }
}

// A private folder, and what a listener in it has been told.
class Channel : public testing::Test {
protected:
    // mkdtemp makes the folder with mode 0700, which the listener needs: a folder others may write
    // is refused, as a later test shows.
    void SetUp() override {
        char dir[] = "/tmp/keyvane-channel.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
    }
    // mkdtemp's name holds no quote, so single quotes are enough for the shell.
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    // Returns null, after failing the test with the listener's reason, when Listen refuses;
    // otherwise binds the two ids the tests send.
    std::unique_ptr<ActivationListener> Listen(const std::string& where) {
        ActivationListener::Events e;
        // Both events append under the lock and wake the waits, so a wait sees every entry pushed
        // before it returns.
        e.activate = [this](const std::string& id) {
            const std::lock_guard<std::mutex> hold(lock);
            activated.push_back(id);
            changed.notify_all();
        };
        e.refused = [this](const std::string& line) {
            const std::lock_guard<std::mutex> hold(lock);
            refused.push_back(line);
            changed.notify_all();
        };
        std::string failure;
        auto listener = ActivationListener::Listen(where, e, failure);
        EXPECT_TRUE(listener) << failure;
        if (listener) listener->Accept({"shift-ctrl-k", "alt-f5"});
        return listener;
    }
    // Waits until the listener has told of `count` refusals, or activations: it answers first.
    bool Refused(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        // With a predicate, wait_for returns false after five seconds if the count is never
        // reached, so a broken listener fails the test instead of hanging it.
        return changed.wait_for(hold, std::chrono::seconds(5), [&] { return refused.size() >= count; });
    }
    bool Activated(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(5), [&] { return activated.size() >= count; });
    }
    // Sends raw bytes as a client of its own and gives the answer.
    std::string Raw(const std::string& bytes) {
        // Goes around SendActivation, which refuses malformed ids itself, so bytes of any shape
        // reach the listener.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, ActivationSocketPath(folder).c_str());
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Ending the write side is how the listener sees the message is complete, and how it can
        // tell a missing line end from a slow client.
        shutdown(fd, SHUT_WR);
        std::string answer;
        char buf[256];
        // Reads until the listener closes the connection (recv gives 0) or fails, so the whole
        // answer is collected.
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
        close(fd);
        return answer;
    }

    // Each test's private folder, holding the socket; activated and refused are read only under
    // the lock, which changed is tied to.
    std::string folder;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> activated, refused;
};

TEST_F(Channel, ABoundIdIsTakenAndAnythingElseRefusedWithALineAndNothingActivated) {
    auto listener = Listen(folder);
    ASSERT_TRUE(listener);
    struct stat st {};
    ASSERT_EQ(stat(ActivationSocketPath(folder).c_str(), &st), 0);
    // Only the owner may connect to the socket.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Code 0 is taken with no line, 1 is refused by the instance with a line to show, and 2 is
    // refused by the client before sending.
    const ActivationOutcome taken = SendActivation(folder, "shift-ctrl-k");
    EXPECT_EQ(taken.code, 0);
    EXPECT_EQ(taken.line, "");
    const ActivationOutcome unknown = SendActivation(folder, "win-q");
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.line, "Keyvane: no shortcut win-q is bound: nothing launched.");
    const ActivationOutcome malformed = SendActivation(folder, "a b");
    EXPECT_EQ(malformed.code, 2);  // not even sent
    EXPECT_NE(malformed.line.find("not a shortcut id"), std::string::npos) << malformed.line;

    // 300 bytes is over the 128 byte limit; each raw refusal is answered with "refused ..." and a
    // line end.
    EXPECT_EQ(Raw(std::string(300, 'x')), "refused a message longer than 128 bytes is not an activation.\n");
    EXPECT_EQ(Raw("activate alt-f5\nactivate alt-f5\n"),
              "refused a message of more than one line is not an activation.\n");
    EXPECT_EQ(Raw("activate alt-f5"), "refused a message without its line end is not an activation.\n");
    // Four refusals: win-q first, then the three raw messages; "a b" never reached the listener,
    // so it is not counted, and refused[0] is win-q's.
    ASSERT_TRUE(Refused(4));
    EXPECT_EQ(refused[0], "refused an activation: no shortcut win-q is bound: nothing launched");
    // After a change of the list, only its ids.
    listener->Accept({"alt-f5"});
    EXPECT_EQ(SendActivation(folder, "shift-ctrl-k").code, 1);
    EXPECT_EQ(SendActivation(folder, "alt-f5").code, 0);
    // Two activations: shift-ctrl-k from before and alt-f5 now.
    ASSERT_TRUE(Activated(2));
    const std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(activated, (std::vector<std::string>{"shift-ctrl-k", "alt-f5"}));
}

TEST_F(Channel, WithNoInstanceTheClientSaysSoAndOnlyTheLockHolderReplacesAStaleSocket) {
    // rfind with position 0 checks that the line starts with the text.
    const ActivationOutcome none = SendActivation(folder, "shift-ctrl-k");
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.line.rfind("Keyvane is not running for this user", 0), 0u) << none.line;

    // A crashed instance's socket: nothing listens behind it; the client leaves it.
    {
        // Binding and then closing leaves a socket file with nothing listening behind it, as a
        // crashed instance would.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, ActivationSocketPath(folder).c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        close(fd);
    }
    const ActivationOutcome stale = SendActivation(folder, "shift-ctrl-k");
    EXPECT_EQ(stale.code, 1);
    EXPECT_EQ(stale.line.rfind("Keyvane is not running for this user", 0), 0u) << stale.line;
    struct stat st {};
    // The client only connects, so the stale socket file is still there.
    EXPECT_EQ(lstat(ActivationSocketPath(folder).c_str(), &st), 0);
    {
        // Listen takes over the stale socket's path and serves on it.
        auto listener = Listen(folder);
        ASSERT_TRUE(listener);
        EXPECT_EQ(SendActivation(folder, "shift-ctrl-k").code, 0);
    }
    // Destroying the listener removes its socket file.
    EXPECT_NE(lstat(ActivationSocketPath(folder).c_str(), &st), 0);  // gone with its listener
}

TEST_F(Channel, AFolderOthersMayWriteOrSomethingElseInItsPlaceIsRefused) {
    std::string failure;
    chmod(folder.c_str(), 0777);
    // The events are empty; Listen fails on the folder before any would be needed.
    EXPECT_FALSE(ActivationListener::Listen(folder, {}, failure));
    EXPECT_NE(failure.find("not private"), std::string::npos) << failure;
    chmod(folder.c_str(), 0700);
    const std::string path = ActivationSocketPath(folder);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_FALSE(ActivationListener::Listen(folder, {}, failure));
    EXPECT_NE(failure.find("not a socket"), std::string::npos) << failure;
    struct stat st {};
    // A directory in the socket's place is refused, not deleted.
    EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));  // left as it was
}

TEST_F(Channel, AFolderWhosePathIsLongerThanASocketAddressStillServes) {
    std::string deep = folder;
    // Starting from 27 characters, each level adds 26: 53, 79, 105, 131, then 157, past the 108
    // bytes of a Linux sun_path.
    while (deep.size() < 140) {
        deep += "/a-rather-long-folder-name";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    auto listener = Listen(deep);
    ASSERT_TRUE(listener);
    EXPECT_EQ(SendActivation(deep, "alt-f5").code, 0);
}

// As root, a process of another user reaches the socket once its rights are opened to it: it
// gets no answer and activates nothing.
TEST_F(Channel, AProcessOfAnotherUserIsNotAnswered) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    auto listener = Listen(folder);
    ASSERT_TRUE(listener);
    // 0711 lets another user pass through the folder without listing it, and 0666 lets them
    // connect to the socket.
    chmod(folder.c_str(), 0711);
    chmod(ActivationSocketPath(folder).c_str(), 0666);
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it; exit 3
        // means the switch failed, 4 an unexpected outcome.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const ActivationOutcome o = SendActivation(folder, "shift-ctrl-k");
        _exit(o.code == 1 ? 0 : 4);  // no answer, or the channel closed on it
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(Refused(1));
    // The refusal names the user id of the peer that connected.
    EXPECT_NE(refused[0].find("user 65534"), std::string::npos) << refused[0];
    const std::lock_guard<std::mutex> hold(lock);
    EXPECT_TRUE(activated.empty());
}

}  // namespace
}  // namespace keyvane
